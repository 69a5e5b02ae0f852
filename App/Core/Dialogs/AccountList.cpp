/*
 * Keeps a NAS's file-host accounts as entries, each with a pending operation, plus a list of shown
 * rows that index into them. A deleted account keeps its entry but loses its row. Load and
 * SetAccounts fill the model from the NAS, and Add, Edit and Delete change entries and mark it
 * modified. AfterApply rebuilds it after the dialog sent the changes. Sort reorders only the rows
 * and keeps the current row on the same entry. The dialog core holds the account dialogs' host
 * mode and OK rule.
 */
#include "App/Core/Dialogs/AccountList.h"

#include "App/Core/Base/GuiStrings.h"
#include "Common/AccountInfoArray.h"

#include <wx/translation.h>

#include <algorithm>

namespace {

// Each NAS record becomes an entry with no pending operation, with Enable folded to 0 or 1.
Account_Info EntryOf(const tagAccountInfo& record)
{
    Account_Info entry;
    entry.nId = record.ID;
    entry.strHost = GetRecordText(record.Host);
    entry.strUser = GetRecordText(record.User);
    entry.strPassword = GetRecordText(record.Pass);
    entry.nEnable = record.Enable ? 1 : 0;
    entry.nOperation = ACCOUNT_OP_NONE;
    return entry;
}

// These titles are only marked for translation; HeaderText translates them each time, so they
// follow the language in use.
const char* const kColumnTitles[] = {wxTRANSLATE("Host"), wxTRANSLATE("User Name"),
                                     wxTRANSLATE("Status")};

} // namespace

wxString CAccountListModel::StatusText(const Account_Info& entry)
{
    return GuiString(entry.nEnable == 1 ? IDS_ENABLE : IDS_DISABLE);
}

void CAccountListModel::Load(const CAccountInfoArray* accounts)
{
    m_entries.clear();
    m_rows.clear();
    if (accounts)
        for (int i = 0; i < accounts->GetCount(); ++i)
            if (const tagAccountInfo* record = accounts->GetAt(i)) {
                m_rows.push_back(m_entries.size());
                m_entries.push_back(EntryOf(*record));
            }
    m_current = m_rows.empty() ? -1 : 0;
    m_modified = false;
    // This snapshot is what AfterApply falls back to when the NAS's list is not available.
    m_nasEntries = m_entries;
}

void CAccountListModel::SetAccounts(const CAccountInfoArray& accounts)
{
    // Load resets the current row to the first and clears the modified flag, so both are restored
    // here. The row is clamped: row 5 with 3 rows becomes 2.
    const int remembered = m_current;
    const bool modified = m_modified;
    Load(&accounts);
    m_modified = modified;
    if (m_rows.empty())
        m_current = -1;
    else
        m_current = std::clamp(remembered, 0, static_cast<int>(m_rows.size()) - 1);
    Sort();
}

void CAccountListModel::AfterApply(const CAccountInfoArray* nasAccounts,
                                   const std::vector<Account_Info>& unsent)
{
    m_needsReload = !nasAccounts;
    const int remembered = m_current;
    if (nasAccounts) {
        const bool modified = m_modified;
        Load(nasAccounts);
        m_modified = modified;
    } else {
        m_entries = m_nasEntries;
        m_modified = false;
    }
    // What never went out is pending again, on the account it was for.
    for (const Account_Info& change : unsent) {
        auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const Account_Info& e) {
            // An unsent add never replaces an entry; it is appended. Any other change replaces the
            // entry with its id, and is dropped when that id is no longer listed.
            return change.nOperation != ACCOUNT_OP_ADD && e.nId == change.nId;
        });
        if (same != m_entries.end())
            *same = change;
        else if (change.nOperation == ACCOUNT_OP_ADD)
            m_entries.push_back(change);
    }
    // Rows are rebuilt from scratch because entries were replaced, and unsent deletes get no row.
    m_rows.clear();
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].nOperation != ACCOUNT_OP_DELETE)
            m_rows.push_back(i);
    // Unsent changes keep the model modified. With the NAS's list and nothing unsent, the flag
    // from before the apply stays.
    if (!unsent.empty())
        m_modified = true;
    else if (!nasAccounts)
        m_modified = false;
    m_current =
        m_rows.empty() ? -1 : std::clamp(remembered, 0, static_cast<int>(m_rows.size()) - 1);
    Sort();
}

wxString CAccountListModel::CellText(size_t row, int column) const
{
    if (row >= m_rows.size())
        return wxString();
    const Account_Info& entry = Row(row);
    switch (column) {
    case COLUMN_HOST: return entry.strHost;
    case COLUMN_USER: return entry.strUser;
    case COLUMN_STATUS: return StatusText(entry);
    default: return wxString();
    }
}

wxString CAccountListModel::HeaderText(int column) const
{
    if (column < 0 || column > 2)
        return wxString();
    const wxString title = wxGetTranslation(kColumnTitles[column]);
    // The marker goes only on the sorted column, and only while ascending or descending is chosen.
    if (column != m_sortColumn || m_sortState == 0)
        return title;
    return wxString::Format("%s %c", title,
                            m_sortState == 1 ? wxUniChar(0x25B3) : wxUniChar(0x25BD));
}

void CAccountListModel::Click(int row)
{
    m_current = row >= 0 && static_cast<size_t>(row) < m_rows.size() ? row : -1;
}

void CAccountListModel::Add(const wxString& host, const wxString& user, const wxString& password,
                            bool enabled)
{
    Account_Info entry;
    entry.nId = kUnsavedAccountId;
    entry.strHost = host;
    entry.strUser = user;
    entry.strPassword = password;
    entry.nEnable = enabled ? 1 : 0;
    entry.nOperation = ACCOUNT_OP_ADD;
    m_rows.push_back(m_entries.size());
    m_entries.push_back(entry);
    // Appended at the end, not sorted in; it becomes current.
    m_current = static_cast<int>(m_rows.size()) - 1;
    m_modified = true;
}

bool CAccountListModel::Edit(const wxString& host, const wxString& user, const wxString& password,
                             bool enabled)
{
    if (m_current < 0)
        return false;
    Account_Info& entry = m_entries[m_rows[static_cast<size_t>(m_current)]];
    const uint32_t enable = enabled ? 1 : 0;
    // A dialog closed without changes leaves both the entry and the modified flag alone.
    if (entry.strHost == host && entry.strUser == user && entry.strPassword == password &&
        entry.nEnable == enable)
        return false;
    entry.strHost = host;
    entry.strUser = user;
    entry.strPassword = password;
    entry.nEnable = enable;
    // An added entry stays an add, so the NAS gets it once, with its final values.
    if (entry.nOperation == ACCOUNT_OP_NONE)
        entry.nOperation = ACCOUNT_OP_UPDATE;
    m_modified = true;
    return true;
}

void CAccountListModel::Delete()
{
    if (m_current < 0)
        return;
    const size_t row = static_cast<size_t>(m_current);
    const size_t index = m_rows[row];
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    // Trace: entries A, B, C with rows [2, 1, 0]. Deleting row 1 (unsaved entry B) erases B, and
    // row value 2 drops to 1. That leaves rows [1, 0] over A and C.
    if (m_entries[index].nId == kUnsavedAccountId) {
        // Never on the NAS: it simply goes, and the rows after it move down one entry.
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
        for (size_t& r : m_rows)
            if (r > index)
                --r;
    } else {
        // A saved account keeps its entry so the delete can be sent; it only loses its row.
        m_entries[index].nOperation = ACCOUNT_OP_DELETE;
    }
    if (m_rows.empty())
        m_current = -1;
    else
        m_current = std::min(static_cast<int>(row), static_cast<int>(m_rows.size()) - 1);
    m_modified = true;
}

void CAccountListModel::ClickColumn(int column)
{
    if (column < 0 || column > 2)
        return;
    // Clicking Host three times goes ascending, descending, then back to the NAS's order. Clicking
    // User from any state starts ascending.
    if (m_sortState == 0 || column != m_sortColumn) {
        m_sortState = 1;
        m_sortColumn = column;
    } else {
        m_sortState = m_sortState == 1 ? 2 : 0;
    }
    Sort();
}

void CAccountListModel::Sort()
{
    // The current row is remembered by its entry index, with m_entries.size() meaning none, and
    // found again after the sort.
    const size_t current =
        m_current >= 0 ? m_rows[static_cast<size_t>(m_current)] : m_entries.size();
    auto text = [&](size_t index, int column) {
        const Account_Info& e = m_entries[index];
        return column == COLUMN_HOST   ? e.strHost
               : column == COLUMN_USER ? e.strUser
                                       : StatusText(e);
    };
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](size_t a, size_t b) {
        if (m_sortState == 0) {
            // The NAS's order: ids as texts, so 10 sorts before 9.
            return wxString::Format("%d", static_cast<int>(m_entries[a].nId))
                       .CmpNoCase(wxString::Format("%d", static_cast<int>(m_entries[b].nId))) < 0;
        }
        // Texts compare without case. The status column compares the translated status words, so
        // its order follows the language.
        const int order = text(a, m_sortColumn).CmpNoCase(text(b, m_sortColumn));
        return m_sortState == 1 ? order < 0 : order > 0;
    });
    if (current < m_entries.size())
        m_current =
            static_cast<int>(std::find(m_rows.begin(), m_rows.end(), current) - m_rows.begin());
}

// ----- the account dialogs

wxString CAccountDialogCore::PresetHost() { return "rapidshare.com"; }

CAccountDialogCore CAccountDialogCore::ForAdd()
{
    CAccountDialogCore core;
    core.m_host = PresetHost();
    core.m_manual = false;
    core.m_enabled = true;
    return core;
}

CAccountDialogCore CAccountDialogCore::ForEdit(const Account_Info& entry)
{
    CAccountDialogCore core;
    core.m_host = entry.strHost;
    // Any host but the preset one opens in manual mode, so the typed text can show it.
    core.m_manual = entry.strHost != PresetHost();
    core.m_enabled = entry.nEnable == 1;
    return core;
}

void CAccountDialogCore::SetManual(bool manual, const wxString& typedHost,
                                   const wxString& chosenHost)
{
    m_manual = manual;
    m_host = manual ? typedHost : chosenHost;
}

bool CAccountDialogCore::OkEnabled(const wxString& name, const wxString& password) const
{
    auto fits = [](const wxString& text) {
        // Host, name and password must each be non-empty and at most 128 characters: 128 is
        // accepted, 129 refused.
        return !text.empty() && text.length() <= kMaxTextLength;
    };
    return fits(m_host) && fits(name) && fits(password);
}
