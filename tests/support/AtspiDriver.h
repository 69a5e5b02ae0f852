#pragma once
// Drives a running program through its accessibility tree, as a screen reader or a user does:
// finds controls by role and text, clicks them, types into entries, reads lists and states.
// Backed by one long-running python process (pyatspi); the program must run inside a session
// with an AT-SPI bus (tests/support/gui-session).
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace trevlo::test {

// Which node: an AT-SPI role name ("push button", "menu item", "text", "label", "table cell",
// "tree table", "page tab", "check box", "combo box"; "window" for any top-level window, since
// wx dialogs show as "frame"s) and its name,
// or a part of it; `window` is the name of the top-level window it must be in.
struct AtspiQuery {
    AtspiQuery(std::string role_ = "", std::string name_ = "", std::string window_ = "")
        : role(std::move(role_)), name(std::move(name_)), window(std::move(window_))
    {
    }
    // `name` is only a part of the node's name.
    AtspiQuery& Containing()
    {
        exactName = false;
        return *this;
    }
    AtspiQuery& OnScreen()
    {
        showing = true;
        return *this;
    }
    // Only nodes that take input: a button the program greys out until its input is whole.
    AtspiQuery& Enabled()
    {
        enabled = true;
        return *this;
    }
    AtspiQuery& Nth(int n)
    {
        index = n;
        return *this;
    }

    std::string role;
    std::string name;
    std::string window;
    bool exactName = true;
    bool showing = false; // only nodes on screen
    bool enabled = false; // only nodes that take input
    int index = 0;        // which of the matches
};

struct AtspiNode {
    std::string role, name, window, text;
    // What a screen reader says of the node beyond its name (a tool tip's text, say).
    std::string description;
    std::vector<std::string> states;
    // How many items a drop-down list shows chosen (0 or 1; a list's name can outlive its
    // choice); -1 for other nodes.
    int chosen = -1;
    bool Has(const std::string& state) const;
    bool Enabled() const { return Has("sensitive") || Has("enabled"); }
};

// A node's box on the screen.
struct AtspiBox {
    int x = 0, y = 0, width = 0, height = 0;
    // The two share at least one pixel.
    bool Overlaps(const AtspiBox& other) const
    {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};

struct AtspiTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
};

// Pictures of the screen are for a look by hand and for a case that failed: each costs the
// best part of a second of a processor, so a run takes them only when TREVLO_SCREENSHOTS is set
// or once the running case has failed.
bool ScreenshotsWanted();

class AtspiDriver {
public:
    // Attaches to the program with this process id (it need not be up yet).
    explicit AtspiDriver(pid_t program);
    ~AtspiDriver();
    AtspiDriver(const AtspiDriver&) = delete;
    AtspiDriver& operator=(const AtspiDriver&) = delete;

    // The last failure's text, for test messages.
    const std::string& Error() const { return m_error; }

    // Waits until the program shows up on the accessibility bus. Every time-out of the driver
    // counts the program's own time (ProgramClock): what a program must do in a time takes
    // longer on a machine that gives it only a share of a CPU.
    bool WaitForProgram(int timeoutMs = 30000);
    // From now on searches keep out of lists (tables and trees), as a screen reader's do, and a
    // list's rows are read only through ReadTable, SelectRow and CellAction. GTK makes an object
    // of a cell only as it is asked for: a search that enters a list of tens of thousands of rows
    // holds the program for a minute and finds no cell for a query. For a window with such a list.
    bool KeepOutOfLists();
    std::vector<AtspiNode> Find(const AtspiQuery& query);
    bool Exists(const AtspiQuery& query) { return !Find(query).empty(); }
    // Waits for a node (or, with `gone`, for its end); true when it came (went) in time.
    bool WaitFor(const AtspiQuery& query, int timeoutMs = 15000, AtspiNode* node = nullptr);
    bool WaitGone(const AtspiQuery& query, int timeoutMs = 15000);
    // The node's first action (click, press, activate) or the named one.
    bool Click(const AtspiQuery& query, const std::string& action = "");
    // A menu bar command by its path of texts, e.g. {"File", "Exit"}: each menu is opened as a
    // user would, then the item is activated.
    bool Menu(const std::vector<std::string>& path, const std::string& window = "");
    // Types into the entry that follows the label with this text (the label's text in full).
    bool TypeAfterLabel(const std::string& label, const std::string& text,
                        const std::string& window = "");
    bool SetText(const AtspiQuery& query, const std::string& text);
    // The entry after a label, with its text and states.
    bool EntryAfterLabel(const std::string& label, AtspiNode& node, const std::string& window = "");
    // A table or tree table's headers and cell texts.
    bool ReadTable(const AtspiQuery& table, AtspiTable& out);
    // Selects the row that has a cell with this text (alone, or added to the selection).
    bool SelectRow(const AtspiQuery& table, const std::string& cellText, bool add = false);
    // Chooses the item with this text in the drop-down list that follows the label.
    bool ChooseAfterLabel(const std::string& label, const std::string& item,
                          const std::string& window = "");
    // The same for a drop-down list found by a query (lists without a label of their own).
    bool Choose(const AtspiQuery& combo, const std::string& item);
    // Runs the action (the first, or the named one) of the cell in `column` of the row that
    // shows `rowText`: a check box cell toggles. The action "mouse" clicks the cell's middle with
    // the pointer instead.
    bool CellAction(const AtspiQuery& table, const std::string& rowText, int column,
                    const std::string& action = "");
    // Selects a child (a page tab, a list item) through its parent.
    bool SelectChild(const AtspiQuery& query);
    bool Focus(const AtspiQuery& query);
    // Gives the keyboard to the entry (or list) that follows the label with this text.
    bool FocusAfterLabel(const std::string& label, const std::string& window = "");
    // Where the node is on the screen; the same for the entry (or list) after a label.
    bool Box(const AtspiQuery& query, AtspiBox& out);
    bool BoxAfterLabel(const std::string& label, const std::string& window, AtspiBox& out);
    // A real mouse click in the middle of the node; `right` for the context menu.
    bool MouseClick(const AtspiQuery& query, bool right = false);
    // A left click `dx` pixels left (negative) or right of the node's box, at its middle
    // height: on whatever lies beside it (a bar's background, say).
    bool MouseClickBeside(const AtspiQuery& query, int dx);
    // A drag with the left button from a point of the screen to the middle of the node, and a
    // drop there (what the drag carries is up to the program under the pointer at the start).
    bool MouseDrag(int fromX, int fromY, const AtspiQuery& to);
    // The same to the entry (or list) after the label.
    bool MouseDragAfterLabel(int fromX, int fromY, const std::string& label,
                             const std::string& window = "");
    // A click of the middle button in the middle of the entry after the label: pastes the
    // desktop's selection there.
    bool MiddleClickAfterLabel(const std::string& label, const std::string& window = "");
    // A real double click of the left button in the middle of the node (starts editing a list's
    // label, opens an item).
    bool DoubleClick(const AtspiQuery& query);
    // Moves the pointer to the middle of the node without pressing a button (a tool tip shows).
    bool Hover(const AtspiQuery& query);
    // A key to the focused window by its X keysym name ("Return", "Escape", "Delete"); with
    // `control` while Control is held.
    bool Key(const std::string& keysym, bool control = false);
    // Each character of the text (letters, digits, blanks) as its key, in turn.
    bool Keys(const std::string& text);
    // The texts that their own box cuts, among the nodes on screen that the query picks (a
    // table's or tree's cells when it picks one): each as "<text>: needs N pixels, has M". A
    // text's width runs from its first character's left edge to its last one's right edge as
    // the toolkit lays it out in one line, whatever it draws of it; with `visible` the box is
    // what the panes it is scrolled in show of it.
    bool CutTexts(const AtspiQuery& query, std::vector<std::string>& cut, bool visible = false);
    // The whole tree as indented text, for a failing test's message.
    std::string Dump();
    // The whole screen as a PNG in the build's test folder; the path. Taken only where
    // ScreenshotsWanted() says so; otherwise nothing is taken and the answer is empty.
    std::string Screenshot(const std::string& name);

private:
    bool BoxOf(const std::string& json, AtspiBox& out);
    // The pointer at the middle of the node: "b1c" a left click, "b3c" a right one, "b1d" a
    // double click, "abs" only moved there; with `dx`, that many pixels left (negative) or right
    // of the node's box instead.
    bool Pointer(const AtspiQuery& query, const char* button, int dx = 0);
    bool Request(const std::string& json, std::string& answer);
    bool Call(const std::string& json, std::string* answer = nullptr);
    bool StartTool();
    // Ends the driver process; the next request starts another.
    void StopTool();

    pid_t m_program;
    pid_t m_tool = -1;
    int m_toTool = -1;
    int m_fromTool = -1;
    std::string m_pending;
    std::string m_error;
};

} // namespace trevlo::test
