#pragma once
// The protocol 3.0 RSS requests (sub-function "rss", type "bt"): feeds, their items and the
// download filters. Same family and reply check as the task requests; operation and type are
// fixed by each class. Texts are taken as the user gave them and encoded when the request is
// built.
#include "TrevloServer/Protocol30/TaskCommands.h"

#include <cstdint>
#include <vector>

class BaseRssCommand : public BaseTaskCommand {
public:
    BaseRssCommand(CFunctionNodeBaseV30* node, const char* operation)
        : BaseTaskCommand(node, operation, "bt")
    {
    }

protected:
    CgiParams Head() const { return BaseTaskCommand::Head("rss", {}, {}); }
    // The POST form: the session id travels in the body.
    void PostTail(CgiParams& body) const;
    bool FinishPost(const CgiParams& body, std::string& request) const
    {
        return Finish(body, FormatPost(kV30RequestCgi, body), request);
    }
};

// The feed items, of one user title or (empty title) of all.
class GetRssFeedCommand : public BaseRssCommand {
public:
    GetRssFeedCommand(CFunctionNodeBaseV30* node, const wxString& userTitle)
        : BaseRssCommand(node, "getRssFeed"), m_userTitle(userTitle)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_userTitle;
};

// The user titles (feeds).
class GetUserDefTitleListCommand : public BaseRssCommand {
public:
    GetUserDefTitleListCommand(CFunctionNodeBaseV30* node, const wxString& userTitle)
        : BaseRssCommand(node, "getUserDefTitleList"), m_userTitle(userTitle)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_userTitle;
};

class UpdateRssFeedCommand : public BaseRssCommand {
public:
    UpdateRssFeedCommand(CFunctionNodeBaseV30* node, const wxString& title, const wxString& url)
        : BaseRssCommand(node, "updateRssFeed"), m_title(title), m_url(url)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_title, m_url;
};

// Deletes a feed by its address (the title is not sent).
class DelRssFeedCommand : public BaseRssCommand {
public:
    DelRssFeedCommand(CFunctionNodeBaseV30* node, const wxString& /*title*/, const wxString& url)
        : BaseRssCommand(node, "delRssFeed"), m_url(url)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_url;
};

class AddRssFeedCommand : public BaseRssCommand {
public:
    AddRssFeedCommand(CFunctionNodeBaseV30* node, const wxString& title, const wxString& url)
        : BaseRssCommand(node, "addRssFeed"), m_title(title), m_url(url)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_title, m_url;
};

// Gives feeds, named by their ids, a new title.
class UpdateRssFeedTitleCommand : public BaseRssCommand {
public:
    UpdateRssFeedTitleCommand(CFunctionNodeBaseV30* node, const wxString& title,
                              std::vector<int32_t> feedIds)
        : BaseRssCommand(node, "updateRssFeedTitle"), m_title(title), m_feedIds(std::move(feedIds))
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_title;
    std::vector<int32_t> m_feedIds;
};

// Downloads one feed item by its enclosure link.
class DownloadRssFeedCommand : public BaseRssCommand {
public:
    DownloadRssFeedCommand(CFunctionNodeBaseV30* node, const wxString& link, int64_t feedId)
        : BaseRssCommand(node, "downloadRssFeed"), m_link(link), m_feedId(feedId)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_link;
    int64_t m_feedId;
};

// The download filters.
class GetRssJobListCommand : public BaseRssCommand {
public:
    explicit GetRssJobListCommand(CFunctionNodeBaseV30* node)
        : BaseRssCommand(node, "getRssJobList")
    {
    }
    bool BuildRequest(std::string& request) override;
};

// The values of one download filter (quality and interval in hours as numbers).
struct RssJobValues {
    wxString name;
    wxString filter;
    wxString exclusion;
    wxString urlApplied;
    int32_t quality = 0;
    int32_t interval = 0;
    int32_t enableEpisode = 0;
    wxString episode;
};

class AddRssJobCommand : public BaseRssCommand {
public:
    AddRssJobCommand(CFunctionNodeBaseV30* node, const RssJobValues& values)
        : BaseRssCommand(node, "addRssJob"), m_values(values)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    RssJobValues m_values;
};

class UpdateRssJobCommand : public BaseRssCommand {
public:
    UpdateRssJobCommand(CFunctionNodeBaseV30* node, int32_t id, const RssJobValues& values)
        : BaseRssCommand(node, "updateRssJob"), m_id(id), m_values(values)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    int32_t m_id;
    RssJobValues m_values;
};

class DelRssJobCommand : public BaseRssCommand {
public:
    DelRssJobCommand(CFunctionNodeBaseV30* node, int64_t id)
        : BaseRssCommand(node, "delRssJob"), m_id(id)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    int64_t m_id;
};
