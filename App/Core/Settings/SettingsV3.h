#pragma once
// The logic of the protocol 3.0 settings dialog without its widgets: building the settings block
// from what the NAS reported, the share ratio's two text forms, the rules of the number edits,
// the fixed choice lists, the folder choice, the BT search agreement and the engine choices.
#include "App/Core/Settings/NumberEdit.h"
#include "Common/TaskRecords.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class CServer;
class CBTSearchEngineArray;
struct SearchEngineChoice;

// ----- the block

// The NAS's own records as the server reports them: the global, BT, HTTP and FTP blocks and the
// RSS and add-on pairs.
struct V3SettingSources {
    const uint8_t* global = nullptr; // 854 bytes
    const uint8_t* bt = nullptr;     // 2120 bytes
    const uint8_t* http = nullptr;   // 1048 bytes
    const uint8_t* ftp = nullptr;    // 1048 bytes
    const uint8_t* rss = nullptr;    // 8 bytes
    const uint8_t* addon = nullptr;  // 8 bytes
};
V3SettingSources V3SourcesOf(const CServer& server);

// Fills the whole block from the records. The block is cleared first, so no byte of an earlier
// use survives, and every text field ends in a terminator where it is shorter than its field.
void BuildV3SettingBlock(const V3SettingSources& sources, tagV3SettingInfo& block);

// The NAS's share ratio (1.0 is 100 %) as the whole percentage the block keeps ("150"). A ratio
// that is no number or negative is "0"; one whose percentage cannot fit the field is the largest
// the field keeps.
wxString RatioPercentText(float ratio);
// The percentage as the page shows it: above the largest value the page accepts, that value.
wxString RatioShownText(const wxString& percentText);
// The percentage to send: the one read while the page still shows what it showed for it (a
// ratio above what the page can show goes back as read unless the user edits it), else the
// page's own text.
wxString RatioPercentToSend(const wxString& shownText, const wxString& percentAsRead);
// The page's percentage text as the fraction the NAS expects, "%.2f" ("150" -> "1.50"), always
// with a decimal point whatever the locale. A text that is no number counts as 0.
wxString RatioFractionText(const wxString& percentText);

// ----- number edits

// The rules of the pages' edits. The concurrent downloads lie between 1 and the NAS's limit.
NumberEditRule BtMaxNumRule(uint32_t nasLimit);
extern const NumberEditRule kBtUpRateRule, kBtDownRateRule, kBtTorrentUpRule, kBtMaxConnRule,
    kBtTorrentConnRule, kBtRatioRule, kBtPortFromRule, kBtPortToRule, kBtDhtPortRule,
    kConnectionMaxNumRule, kHttpBandwidthRule;

// ----- choice lists

struct ChoiceItem {
    wxString text;
    int32_t data;
};
// Share time: Manual Stop, 30 Minutes, 1 hour ... 2 weeks, with their minutes.
std::vector<ChoiceItem> ShareTimeChoices();
// RSS update period: 12 hours ... 1 month, with their hours.
std::vector<ChoiceItem> RssPeriodChoices();
// The item whose data is `value`; -1 when none.
int FindChoice(const std::vector<ChoiceItem>& items, int32_t value);
// The items a list shows for a NAS's value: the list's own, and for a value none of them has,
// one more in its place by value that names it in `unit` ("45 Minutes"), so that the NAS's
// value is shown and goes back as it came unless the user picks another.
std::vector<ChoiceItem> ChoicesShowing(std::vector<ChoiceItem> items, int32_t value,
                                       const wxString& unit);
// The RSS periods a list shows for the NAS's period in hours. No period (0 or less: the NAS gave
// none) adds no item, so the list shows none chosen and nothing is sent for it unless the user
// picks one; the server leaves such a period out of what it writes.
std::vector<ChoiceItem> RssPeriodChoicesShowing(int32_t hours);

// ----- the folder page

// The share to show selected for the block's folder: its index among the shares, or -1 when the
// folder is not one of them (nothing is chosen for the user then).
int FolderChoiceIndex(const wxArrayString& shares, const wxString& folder);
// What the folder page writes back: the chosen share, or the folder as it came from the NAS
// while the user chose none.
wxString FolderToSave(const wxArrayString& shares, int selection, const wxString& folderAsRead);

// ----- BT search agreement

// The BT search page's two boxes. Switching the search on locks the dialog until the user agrees
// (or switches it off again).
class CBtSearchAgreement {
public:
    explicit CBtSearchAgreement(bool searchEnabled)
        : m_enabled(searchEnabled), m_agreed(searchEnabled)
    {
    }
    // The new state of the dialog's group buttons, OK and Apply: true enabled.
    bool OnEnableClicked(bool checked);
    bool OnAgreeClicked(bool checked);
    bool Enabled() const { return m_enabled; }
    bool Agreed() const { return m_agreed; }
    // The agreement box can be used only while the search is switched on.
    bool AgreeBoxEnabled() const { return m_enabled; }
    int32_t BlockValue() const { return m_enabled && m_agreed ? 1 : 0; }

private:
    bool m_enabled;
    bool m_agreed;
};

// ----- search engines

struct EngineRow {
    wxString name;
    bool checked = false;
    wxString version;
};
// The rows the engine page shows: one per engine record, checked when its value is 1.
std::vector<EngineRow> EngineRowsOf(const CBTSearchEngineArray& engines);
// Writes the rows' check states into the records they name (the first record of that exact
// name), marks the array changed when any differs, and returns the choices to send (all engines
// with their state) when something changed, else none.
std::vector<SearchEngineChoice> CollectEngineChoices(const std::vector<EngineRow>& rows,
                                                     CBTSearchEngineArray& engines);

// ----- the pages' values

// What the pages show, as the widgets hold it: edits as texts, boxes as flags, lists as the
// selected index (-1 for none). The dialog fills its widgets from these and reads them back;
// this is where they meet the block.
struct V3PageValues {
    int scheduleSwitch = 0; // 0 continuous, 1 by schedule
    wxArrayString shares;
    int folder = -1;
    wxString folderAsRead;
    bool notifyEmail = false, notifyIM = false;
    wxString httpMaxNum, httpRunningLimit, httpRate;
    wxString ftpMaxNum, ftpRunningLimit, ftpRate;
    wxString portFrom, portTo, dhtPort;
    bool upnp = false, dht = false;
    int encrypt = -1;
    wxString btMaxNum, btUpRate, btDownRate, btTorrentUp, btMaxConn, btTorrentConn, btRatio;
    wxString btRatioAsRead; // the block's percentage, which the page may not be able to show
    std::vector<ChoiceItem> shareTimes; // the share time list, with the block's value
    int shareTime = -1;
    bool rssEnable = false;
    std::vector<ChoiceItem> rssPeriods; // the RSS period list, with the block's value
    int rssPeriod = -1;
    bool searchEnable = false, searchAgreed = false;
};

// The values the pages start with.
V3PageValues PageValuesOf(const tagV3SettingInfo& block, const wxArrayString& shares);
// Writes the pages' values into the block (the schedule rows come from the grid). Fields no page
// shows, and choices left without a selection, keep what the block held.
void CollectPageValues(const V3PageValues& values, tagV3SettingInfo& block);
