#pragma once
// Torrent search through the download service (protocol 3.0): the engines, a search, and the
// download of a found torrent.
#include "TrevloServer/Protocol30/TrevloFunction.h"

// The search replies: refused only when the body does not parse or says "result":"failure"
// (a reply without "result" counts as success); a reader given with ReadReplyInto takes the
// lists.
class BaseSearchTaskCommand : public TrevloFunction {
public:
    using TrevloFunction::TrevloFunction;
    bool ParseReply(BodyPieces body) override { return CheckSearchReply(body); }
};

// A keyword search on one engine, at most kLimit results.
class SearchBTSeedCommand : public BaseSearchTaskCommand {
public:
    static constexpr int kLimit = 50;
    SearchBTSeedCommand(CFunctionNodeBaseV30* node, const wxString& word, const wxString& engine)
        : BaseSearchTaskCommand(node), m_word(word), m_engine(engine)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_word, m_engine;
};

class GetEngineListCommand : public BaseSearchTaskCommand {
public:
    explicit GetEngineListCommand(CFunctionNodeBaseV30* node) : BaseSearchTaskCommand(node) {}
    bool BuildRequest(std::string& request) override;
};

// Enables and disables engines. The two texts are the client's runs "checkedName=NAME&..." and
// "uncheckedName=NAME&..."; any other name refuses the request.
class SetEngineListCommand : public BaseSearchTaskCommand {
public:
    SetEngineListCommand(CFunctionNodeBaseV30* node, const wxString& enabled,
                         const wxString& disabled)
        : BaseSearchTaskCommand(node), m_enabled(enabled), m_disabled(disabled)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_enabled, m_disabled;
};

// Adds a found torrent, by its link, as a download task.
class DownloadSearchedCommand : public BaseSearchTaskCommand {
public:
    DownloadSearchedCommand(CFunctionNodeBaseV30* node, const wxString& url)
        : BaseSearchTaskCommand(node), m_url(url)
    {
    }
    bool BuildRequest(std::string& request) override;

private:
    wxString m_url;
};
