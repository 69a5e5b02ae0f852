#pragma once
// The BitTorrent list of generation 2.0 read field by field: every child of a task is kept with
// its text, in order, and each field is then looked up by its name among them, the first child
// of that name counting. The plain reading that the server's one-pass reader must match record
// for record, whatever a NAS puts in a task. With lastOfName, every child of a field's name that
// has text overwrites what an earlier one gave: the planted fault the comparison must catch.
// Shared by the reader tests and the task list fuzz target.
#include "TrevloServer/Xml/TaskListXml.h"
#include "TrevloServer/Xml/XmlReplyReader.h"

#include "Common/TaskRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ByNameBTTaskListXml {
public:
    using Children = std::vector<std::pair<std::string, std::optional<std::string>>>;

    explicit ByNameBTTaskListXml(bool lastOfName = false) : m_lastOfName(lastOfName) {}

    // 1 for a readable reply, -1 for one that is not; the tasks only when "Result" said success.
    int Parse(const char* body)
    {
        m_tasks.clear();
        Reading reading;
        if (!XmlReplyReader::Read(body, "Gathermill", reading))
            return -1;
        if (reading.success)
            for (size_t i = 0; i < reading.tasks.size(); ++i) {
                tagBTTaskInfo record{};
                record.nIndex = static_cast<uint32_t>(i);
                ReadByName(reading.tasks[i], m_lastOfName, record);
                m_tasks.push_back(record);
            }
        return 1;
    }
    int GetCount() const { return static_cast<int>(m_tasks.size()); }
    const tagBTTaskInfo* GetAt(int i) const
    {
        return i >= 0 && i < GetCount() ? &m_tasks[static_cast<size_t>(i)] : nullptr;
    }

    static void ReadByName(const Children& task, bool lastOfName, tagBTTaskInfo& record)
    {
        using B = VkXmlParserBase;
        using L = TaskListXml<tagBTTaskInfo>;
        const auto each = [&](const char* name, auto read) {
            bool first = true;
            for (const auto& [child, text] : task) {
                if (child != name)
                    continue;
                if (first || lastOfName)
                    if (text)
                        read(text->c_str());
                first = false;
                if (!lastOfName)
                    return;
            }
        };
        each("ID", [&](const char* t) { L::StoreUInt32(t, record.ID); });
        each("Name", [&](const char* t) { B::ReadText(t, record.Name); });
        each("Current_Tracker", [&](const char* t) { B::ReadText(t, record.Current_Tracker); });
        each("Status", [&](const char* t) { B::ReadInt(t, &record.Status); });
        each("Size", [&](const char* t) { L::StoreUInt64(t, record.Size); });
        each("Total_Wanted_Done",
             [&](const char* t) { L::StoreUInt64(t, record.Total_Wanted_Done); });
        each("Total_Wanted", [&](const char* t) { L::StoreUInt64(t, record.Total_Wanted); });
        each("Progress", [&](const char* t) { B::ReadInt(t, &record.Progress); });
        each("All_Time_Download",
             [&](const char* t) { L::StoreUInt64(t, record.All_Time_Download); });
        each("All_Time_Upload", [&](const char* t) { L::StoreUInt64(t, record.All_Time_Upload); });
        each("DL_Rate", [&](const char* t) { B::ReadInt(t, &record.DL_Rate); });
        each("UL_Rate", [&](const char* t) { B::ReadInt(t, &record.UL_Rate); });
        each("Seed", [&](const char* t) { B::ReadInt(t, &record.Seed); });
        each("Peer", [&](const char* t) { B::ReadInt(t, &record.Peer); });
        each("Announce_Interval", [&](const char* t) { B::ReadInt(t, &record.Announce_Interval); });
        each("Start_Time", [&](const char* t) { B::ReadText(t, record.Start_Time); });
        each("Finish_Time", [&](const char* t) { B::ReadText(t, record.Finish_Time); });
        each("Rating", [&](const char* t) { B::ReadFloat(t, &record.Rating); });
        each("Time_Left", [&](const char* t) { B::ReadText(t, record.Time_Left); });
        each("Is_Paused", [&](const char* t) { B::ReadBool(t, &record.Is_Paused); });
        each("Label", [&](const char* t) { B::ReadInt(t, &record.Label); });
    }

private:
    // The head's first "Result", and the children of each "Task" of the first "Task_List".
    struct Reading : XmlScope {
        bool resultSeen = false;
        bool success = false;
        bool listSeen = false;
        std::vector<Children> tasks;
        struct List : XmlScope {
            Reading& reading;
            explicit List(Reading& r) : reading(r) {}
            XmlScope* Enter(std::string_view name) override
            {
                if (name != "Task")
                    return nullptr;
                reading.tasks.emplace_back();
                return &reading.task;
            }
        } list{*this};
        struct Task : XmlScope {
            Reading& reading;
            explicit Task(Reading& r) : reading(r) {}
            void Text(std::string_view name, const char* text) override
            {
                reading.tasks.back().emplace_back(
                    std::string(name), text ? std::optional<std::string>(text) : std::nullopt);
            }
        } task{*this};

        XmlScope* Enter(std::string_view name) override
        {
            if (name != "Task_List" || listSeen)
                return nullptr;
            listSeen = true;
            return &list;
        }
        void Text(std::string_view name, const char* text) override
        {
            if (name == "Result" && !resultSeen) {
                resultSeen = true;
                success = text && std::string_view(text) == "success";
            }
        }
    };

    bool m_lastOfName;
    std::vector<tagBTTaskInfo> m_tasks;
};
