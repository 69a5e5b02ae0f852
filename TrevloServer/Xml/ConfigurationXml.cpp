/*
 * Reads the NAS configuration reply into a copy of the object, then moves back into the object
 * only the parts a parse accepts. Each block has a table that pairs element names with store
 * functions. BlockScope reads a block that has one nested group, and SectionsScope walks the
 * generation 2.0 sections, deciding for each one how much of its scratch copy to keep. RootScope
 * reads the head and hands the first "Configuration" element to the inner scope. ParseV1 and Parse
 * build these scopes over a copy, so an unreadable reply leaves the object unchanged; after that
 * they take the head and, unless Result is -1, the blocks.
 */
#include "TrevloServer/Xml/ConfigurationXml.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <cstring>
#include <iterator>

ConfigurationXml::ConfigurationXml() { V1Setting.Task_Max_Count = -1; }

namespace {

using C = ConfigurationXml;
using V1 = tagV1SettingInfo;
using G = tagV2GlobalSettingInfo;
using B = tagV2BTSettingInfo;
using H = tagV2HttpSettingInfo;

void Flag(const char* text, uint8_t& dest) { dest = C::BoolFromText(text); }
void Number(const char* text, int32_t& dest) { dest = C::LeadingInt32(text); }

// The two schedules, as both generations name them.
template <class S>
constexpr XmlField<S> kScheduleFields[] = {
    {"S1", [](const char* t, S& s) { Flag(t, s.S1); }},
    {"S2", [](const char* t, S& s) { Flag(t, s.S2); }},
    {"S1_Start_Hour", [](const char* t, S& s) { Number(t, s.S1_Start_Hour); }},
    {"S1_Start_Min", [](const char* t, S& s) { Number(t, s.S1_Start_Min); }},
    {"S1_End_Hour", [](const char* t, S& s) { Number(t, s.S1_End_Hour); }},
    {"S1_End_Min", [](const char* t, S& s) { Number(t, s.S1_End_Min); }},
    {"S2_Start_Hour", [](const char* t, S& s) { Number(t, s.S2_Start_Hour); }},
    {"S2_Start_Min", [](const char* t, S& s) { Number(t, s.S2_Start_Min); }},
    {"S2_End_Hour", [](const char* t, S& s) { Number(t, s.S2_End_Hour); }},
    {"S2_End_Min", [](const char* t, S& s) { Number(t, s.S2_End_Min); }},
    {"Type",
     [](const char* t, S& s) {
         // For a block type without a Type member the element still matches and is ignored, so one
         // table serves the schedules of both generations.
         if constexpr (requires { s.Type; })
             Number(t, s.Type);
     }},
};

// Used by the flat V1 block and by the BT section; here the port range is the group whose presence
// BlockScope records.
template <class S>
constexpr XmlField<S> kPortFields[] = {
    {"Port_Range_From", [](const char* t, S& s) { Number(t, s.Port_Range_From); }},
    {"Port_Range_To", [](const char* t, S& s) { Number(t, s.Port_Range_To); }},
};

// A reply without an element leaves that field as the read copy had it, so Task_Max_Count stays -1
// in a fresh object when the NAS does not report it.
constexpr XmlField<V1> kV1Fields[] = {
    {"Enable", [](const char* t, V1& s) { Flag(t, s.Enable); }},
    {"Max_Running", [](const char* t, V1& s) { Number(t, s.Max_Running); }},
    {"Total_Job", [](const char* t, V1& s) { Number(t, s.Total_Job); }},
    {"Run_List_Job", [](const char* t, V1& s) { Number(t, s.Run_List_Job); }},
    {"Pause_List_Job", [](const char* t, V1& s) { Number(t, s.Pause_List_Job); }},
    {"Finish_List_Job", [](const char* t, V1& s) { Number(t, s.Finish_List_Job); }},
    {"Overwrite_List", [](const char* t, V1& s) { Flag(t, s.Overwrite_List); }},
    {"Max_Download_Rate", [](const char* t, V1& s) { Number(t, s.Max_Download_Rate); }},
    {"Max_Upload_Rate", [](const char* t, V1& s) { Number(t, s.Max_Upload_Rate); }},
    {"SHARETIME", [](const char* t, V1& s) { Number(t, s.SHARETIME); }},
    {"UPnP_Port_Forward", [](const char* t, V1& s) { Flag(t, s.UPnP_Port_Forward); }},
    {"Protocol_Encryption", [](const char* t, V1& s) { Flag(t, s.Protocol_Encryption); }},
    {"Download_Type", [](const char* t, V1& s) { Number(t, s.Download_Type); }},
    {"Task_Max_Count", [](const char* t, V1& s) { Number(t, s.Task_Max_Count); }},
};

// This is Global's only direct field; the schedule fields of G come from kScheduleFields<G> inside
// "Schedule".
constexpr XmlField<G> kGlobalFields[] = {
    {"Enabled", [](const char* t, G& s) { Flag(t, s.Enabled); }},
};

// Desired_Ratio is read as a float, and UPnP_Port_Forward here as a number rather than as a flag
// as in the V1 block; the three folder paths go into their fixed UTF-16 fields.
constexpr XmlField<B> kBTFields[] = {
    {"DHT", [](const char* t, B& s) { Flag(t, s.DHT); }},
    {"DHT_Port", [](const char* t, B& s) { Number(t, s.DHT_Port); }},
    {"Protocol_Encryption", [](const char* t, B& s) { Flag(t, s.Protocol_Encryption); }},
    {"Task_Max_Count", [](const char* t, B& s) { Number(t, s.Task_Max_Count); }},
    {"Max_Download_Rate", [](const char* t, B& s) { Number(t, s.Max_Download_Rate); }},
    {"Max_Upload_Rate", [](const char* t, B& s) { Number(t, s.Max_Upload_Rate); }},
    {"Desired_Ratio", [](const char* t, B& s) { s.Desired_Ratio = C::LeadingFloat(t); }},
    {"Max_Connections", [](const char* t, B& s) { Number(t, s.Max_Connections); }},
    {"Torrent_Max_Connections", [](const char* t, B& s) { Number(t, s.Torrent_Max_Connections); }},
    {"Torrent_Max_Uploads", [](const char* t, B& s) { Number(t, s.Torrent_Max_Uploads); }},
    {"UPnP_Port_Forward", [](const char* t, B& s) { Number(t, s.UPnP_Port_Forward); }},
    {"Download_Folder", [](const char* t, B& s) { C::StoreText(t, s.Download_Folder); }},
    {"Move_Completed_Task", [](const char* t, B& s) { Flag(t, s.Move_Completed_Task); }},
    {"Move_Completed_Task_Folder",
     [](const char* t, B& s) { C::StoreText(t, s.Move_Completed_Task_Folder); }},
    {"Store_Torrent_Files", [](const char* t, B& s) { Flag(t, s.Store_Torrent_Files); }},
    {"Store_Torrent_Files_Folder",
     [](const char* t, B& s) { C::StoreText(t, s.Store_Torrent_Files_Folder); }},
    {"Auto_Load_Torrent", [](const char* t, B& s) { Flag(t, s.Auto_Load_Torrent); }},
    {"Auto_Load_Torrent_Folder",
     [](const char* t, B& s) { C::StoreText(t, s.Auto_Load_Torrent_Folder); }},
    {"Torrent_Upload_Rate", [](const char* t, B& s) { Number(t, s.Torrent_Upload_Rate); }},
    {"Max_Runing_Limit", [](const char* t, B& s) { Number(t, s.Max_Runing_Limit); }},
};

// HTTP_FTP has no nested group and no required child, so SectionsScope binds it straight to the
// read copy.
constexpr XmlField<H> kHttpFields[] = {
    {"Task_Max_Count", [](const char* t, H& s) { Number(t, s.Task_Max_Count); }},
    {"Max_Download_Rate", [](const char* t, H& s) { Number(t, s.Max_Download_Rate); }},
    {"Download_Folder", [](const char* t, H& s) { C::StoreText(t, s.Download_Folder); }},
    {"Move_Completed_Task", [](const char* t, H& s) { Flag(t, s.Move_Completed_Task); }},
    {"Move_Completed_Task_Folder",
     [](const char* t, H& s) { C::StoreText(t, s.Move_Completed_Task_Folder); }},
    {"Max_Runing_Limit", [](const char* t, H& s) { Number(t, s.Max_Runing_Limit); }},
};

// A block's fields, with its one nested group (the schedule or the port range) read by the
// first child of that name; `nested` tells whether there was one.
template <class S> class BlockScope : public XmlFieldScope<S> {
public:
    // Both scopes start unbound, so Start must bind them before the scope is handed to the reader.
    template <size_t N, size_t M>
    BlockScope(const XmlField<S> (&fields)[N], const char* group, const XmlField<S> (&inner)[M])
        : XmlFieldScope<S>(fields, nullptr), m_group(group), m_inner(inner, nullptr)
    {
    }
    // Binding the outer and inner scopes to the same record lets the group's elements fill fields
    // of the block itself, and resetting nested lets a block that is read again report its own
    // group.
    void Start(S* target)
    {
        this->Bind(target);
        m_inner.Bind(target);
        nested = false;
    }
    XmlScope* Enter(std::string_view name) override
    {
        // Only the first child named as the group gets the inner scope; a second one, and any
        // other child element, gets none.
        if (name != m_group || nested)
            return nullptr;
        nested = true;
        return &m_inner;
    }
    bool nested = false;

private:
    const char* m_group;
    XmlFieldScope<S> m_inner;
};

// "Configuration" of generation 2.0: its sections in order, each read again when it comes
// again, until one lacks its required group.
class SectionsScope : public XmlScope {
public:
    explicit SectionsScope(C& read) : m_read(read) {}
    XmlScope* Enter(std::string_view name) override
    {
        if (incomplete)
            return nullptr;
        // Any other child name sets 0, which gets no scope and makes a later Finished do nothing.
        m_section = name == "Global" ? 1 : name == "BT" ? 2 : name == "HTTP_FTP" ? 3 : 0;
        switch (m_section) {
        case 1:
            // Global and BT are read into scratch copies seeded from the read copy, so Finished
            // can choose how much of a section to keep; a repeated section starts from what the
            // earlier one left.
            m_global = m_read.V2Global;
            m_globalScope.Start(&m_global);
            return &m_globalScope;
        case 2:
            m_bt = m_read.V2BT;
            m_btScope.Start(&m_bt);
            return &m_btScope;
        // HTTP_FTP writes straight into the read copy, so each of its elements takes effect as
        // soon as it is read.
        case 3: m_httpScope.Bind(&m_read.V2Http); return &m_httpScope;
        default: return nullptr;
        }
    }
    // A section's end comes as its text is told or after: its children were all read by then
    // only when it ended, which the scopes' Leave below tells.
    void Finished()
    {
        // For example, "Global" with "Enabled" 1 but no "Schedule" keeps only Enabled 1, leaves
        // the schedule fields of V2Global as they were and sets incomplete, after which Enter
        // ignores every further section.
        if (m_section == 1) {
            if (m_globalScope.nested)
                m_read.V2Global = m_global;
            else
                m_read.V2Global.Enabled = m_global.Enabled; // what was read before the check
            incomplete = !m_globalScope.nested;
        } else if (m_section == 2) {
            // Without "Port_Range" only DHT and DHT_Port are taken from the scratch copy, and
            // every other BT field the section carried is dropped.
            if (m_btScope.nested) {
                m_read.V2BT = m_bt;
            } else {
                m_read.V2BT.DHT = m_bt.DHT;
                m_read.V2BT.DHT_Port = m_bt.DHT_Port;
            }
            incomplete = !m_btScope.nested;
        }
        // Cleared after each section, so a Finished with no Global or BT open changes nothing.
        m_section = 0;
    }
    // Once set, it stays set for the rest of the parse; Parse turns it into Result -1.
    bool incomplete = false;

private:
    // Section adds what BlockScope lacks: its Leave reports the end of the section to the owner,
    // so the choice in Finished is made after all of the section's children were read.
    template <class S> struct Section : BlockScope<S> {
        SectionsScope& owner;
        template <size_t N, size_t M>
        Section(SectionsScope& o, const XmlField<S> (&f)[N], const char* g,
                const XmlField<S> (&i)[M])
            : BlockScope<S>(f, g, i), owner(o)
        {
        }
        void Leave() override { owner.Finished(); }
    };
    C& m_read;
    int m_section = 0;
    G m_global{};
    B m_bt{};
    // Global requires "Schedule" and BT requires "Port_Range"; these groups set nested and so
    // decide incomplete.
    Section<G> m_globalScope{*this, kGlobalFields, "Schedule", kScheduleFields<G>};
    Section<B> m_btScope{*this, kBTFields, "Port_Range", kPortFields<B>};
    XmlFieldScope<H> m_httpScope{kHttpFields, nullptr};
};

// Head fields go to the read copy, and only the first "Configuration" child goes to the inner
// scope; any later one gets none.
template <class Inner> class RootScope : public XmlFieldScope<C> {
public:
    template <size_t N>
    RootScope(const XmlField<C> (&head)[N], C& read, Inner& inner)
        : XmlFieldScope<C>(head, &read), m_inner(inner)
    {
    }
    XmlScope* Enter(std::string_view name) override
    {
        if (name != "Configuration" || m_seen)
            return nullptr;
        m_seen = true;
        return &m_inner;
    }

private:
    Inner& m_inner;
    bool m_seen = false;
};

} // namespace

int ConfigurationXml::ParseV1(const char* body)
{
    // The generation 0.0-1.0 head, which has no "Version".
    static constexpr XmlField<C> kHead[] = {
        {"Result", StoreSuccess<C>},
        {"Errcode", StoreErrcode<C>},
        {"Errmsg", StoreErrmsg<C>},
    };
    ConfigurationXml read(*this);
    // Set to -1 before reading, so a reply without "Result" counts as failure.
    read.Result = -1;
    // Flat reads the V1 block's two groups: the first "Schedule" only, bound to the same V1 record
    // through Bound(), and "Port_Range" through BlockScope, which alone sets nested.
    struct Flat : BlockScope<V1> {
        XmlFieldScope<V1> schedule{kScheduleFields<V1>, nullptr};
        bool scheduled = false;
        Flat() : BlockScope<V1>(kV1Fields, "Port_Range", kPortFields<V1>) {}
        XmlScope* Enter(std::string_view name) override
        {
            if (name == "Schedule") {
                if (scheduled)
                    return nullptr;
                scheduled = true;
                schedule.Bind(Bound());
                return &schedule;
            }
            return BlockScope<V1>::Enter(name);
        }
    } configuration;
    // Started before the reader runs, so both groups write into read.V1Setting.
    configuration.Start(&read.V1Setting);
    RootScope<Flat> root(kHead, read, configuration);
    // When the reply is unreadable, nothing in *this has changed yet.
    if (!XmlReplyReader::Read(body, "Gathermill", root))
        return -1;
    TakeReplyHead(*this, read, false);
    // The block is taken only when the head just taken does not say failure.
    if (Result != -1)
        V1Setting = read.V1Setting;
    return 1;
}

int ConfigurationXml::Parse(const XmlBody& body)
{
    // Works like ParseV1, but with the head that includes "Version" and with the sectioned
    // configuration.
    ConfigurationXml read(*this);
    read.Result = -1;
    SectionsScope sections(read);
    RootScope<SectionsScope> root(kReplyHeadFields<C>, read, sections);
    if (!XmlReplyReader::Read(body, "Gathermill", root))
        return -1;
    TakeReplyHead(*this, read, true);
    // A failed head keeps the old blocks and still returns 1, because the reply was readable.
    if (Result == -1)
        return 1;
    V2Global = read.V2Global;
    V2BT = read.V2BT;
    V2Http = read.V2Http;
    // The blocks were already taken, so an incomplete reply keeps what its sections read up to the
    // first missing group, while Result reports failure.
    if (sections.incomplete)
        Result = -1;
    return 1;
}

void ConfigurationXml::TakeV1Block(const ConfigurationXml& reply) { V1Setting = reply.V1Setting; }

void ConfigurationXml::TakeV2Blocks(const ConfigurationXml& reply)
{
    V2Global = reply.V2Global;
    V2BT = reply.V2BT;
    V2Http = reply.V2Http;
}

wxString ConfigurationXml::V2BTDownloadFolder() const
{
    // The whole array length, in UTF-16 units, is passed as the bound.
    return trevlo::FromUtf16(V2BT.Download_Folder, std::size(V2BT.Download_Folder));
}

wxString ConfigurationXml::V2HttpDownloadFolder() const
{
    return trevlo::FromUtf16(V2Http.Download_Folder, std::size(V2Http.Download_Folder));
}

wxString ConfigurationXml::V3DownloadFolder() const
{
    return trevlo::FromUtf16(V3Global.dlFolder, std::size(V3Global.dlFolder));
}

wxString ConfigurationXml::ErrmsgText() const
{
    return trevlo::FromUtf16(Errmsg, std::size(Errmsg));
}
