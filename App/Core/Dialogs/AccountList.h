#pragma once
// The file-host accounts of a NAS as the settings dialogs' account page lists and edits them:
// the rows with their pending operations (added, changed, deleted; sent only when the dialog
// applies), the current row, the sort by column, and the rule of the account dialogs' OK button.
#include "App/Core/Base/FrameRequests.h"

#include <wx/string.h>

#include <vector>

class CAccountInfoArray;

// The id of an account added in the dialog and not yet saved on the NAS.
constexpr uint32_t kUnsavedAccountId = 0xFFFFFFFFu;

class CAccountListModel {
public:
    enum Column { COLUMN_HOST = 0, COLUMN_USER = 1, COLUMN_STATUS = 2 };

    // Fills the entries from the NAS's accounts, none pending; the first row becomes current.
    void Load(const CAccountInfoArray* accounts);
    // After the dialog applied: the NAS's accounts again, keeping the current row's position
    // (limited to the last row) and the sort. The modified flag stays as it is.
    void SetAccounts(const CAccountInfoArray& accounts);
    // After the dialog applied: `nasAccounts` as the NAS list now holds them (SetAccounts), or
    // null when the NAS is not listed (the connection to the server program went during the
    // apply, or the NAS left). Then nothing tells which of the sent changes the NAS took, and
    // sending them again could add an account twice: they go, the rows show the accounts the
    // NAS last gave, and NeedsReload holds until the NAS's accounts come again. `unsent` are the
    // changes whose requests never went out (the wait was stopped or the connection went before
    // their turn): they stay pending over either list, to be sent with the next apply.
    void AfterApply(const CAccountInfoArray* nasAccounts,
                    const std::vector<Account_Info>& unsent = {});
    // The NAS's accounts are to be read again with the next apply, whatever it changes.
    bool NeedsReload() const { return m_needsReload; }

    // The shown rows (deleted entries have none), in display order.
    size_t RowCount() const { return m_rows.size(); }
    const Account_Info& Row(size_t row) const { return m_entries[m_rows[row]]; }
    wxString CellText(size_t row, int column) const;
    wxString HeaderText(int column) const;

    int Current() const { return m_current; }
    // A click in the list: the row clicked (-1 for none) becomes current.
    void Click(int row);
    // "Edit Account" and "Delete Account" are usable exactly while a row is current, however it
    // became current (loaded, clicked, just added, left after a delete).
    bool EditButtonsEnabled() const { return m_current >= 0; }

    // A new account from the add dialog; appended as the current row.
    void Add(const wxString& host, const wxString& user, const wxString& password, bool enabled);
    // The edit dialog's values for the current row; false when nothing differs (nothing changes).
    bool Edit(const wxString& host, const wxString& user, const wxString& password, bool enabled);
    // Deletes the current row: an unsaved account goes at once, a saved one waits to be deleted.
    void Delete();
    // A click on a column header: ascending, descending, then back to the NAS's order.
    void ClickColumn(int column);

    bool Modified() const { return m_modified; }
    void ClearModified() { m_modified = false; }
    // Every entry with its pending operation, in load and add order (what the dialog applies).
    const std::vector<Account_Info>& Entries() const { return m_entries; }

private:
    void Sort();
    static wxString StatusText(const Account_Info& entry);

    std::vector<Account_Info> m_entries;
    // The entries as the NAS last gave them, none pending.
    std::vector<Account_Info> m_nasEntries;
    bool m_needsReload = false;
    std::vector<size_t> m_rows; // entry index of each shown row
    int m_current = -1;
    int m_sortColumn = -1;
    int m_sortState = 0; // 0 the NAS's order, 1 ascending, 2 descending
    bool m_modified = false;
};

// The add and edit account dialogs' values and the rule of their OK button.
class CAccountDialogCore {
public:
    // The one preset site host of the host list.
    static wxString PresetHost();
    static constexpr size_t kMaxTextLength = 128;

    // The add dialog: the preset host, enabled. The edit dialog: the entry's values, with the
    // host typed by hand when it is not the preset one.
    static CAccountDialogCore ForAdd();
    static CAccountDialogCore ForEdit(const Account_Info& entry);

    bool Manual() const { return m_manual; }
    // "Input manually": the host becomes the typed text or the chosen list entry.
    void SetManual(bool manual, const wxString& typedHost, const wxString& chosenHost);
    void SetHost(const wxString& host) { m_host = host; }
    const wxString& Host() const { return m_host; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    // OK is usable when host, name and password are each 1 to 128 characters long.
    bool OkEnabled(const wxString& name, const wxString& password) const;

private:
    wxString m_host;
    bool m_manual = false;
    bool m_enabled = true;
};
