// A drag source for end-to-end tests: a small window at a fixed place that starts dragging its
// text or files when the mouse is pressed on it, so a test can drop them on another program
// through the desktop's real drag-and-drop protocol; or that holds the desktop's selection (what
// a middle click pastes) with its text.
//   trevlo_drag_source text TEXT
//   trevlo_drag_source files PATH...
//   trevlo_drag_source primary TEXT
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdio>

namespace {

class DragFrame final : public wxFrame {
public:
    DragFrame(bool files, const wxArrayString& items)
        : wxFrame(nullptr, wxID_ANY, "Drag Source", wxPoint(560, 766), wxSize(120, 30),
                  wxBORDER_NONE | wxSTAY_ON_TOP),
          m_bFiles(files), m_Items(items)
    {
        auto* panel = new wxPanel(this);
        panel->SetBackgroundColour(*wxRED);
        panel->Bind(wxEVT_LEFT_DOWN, [this, panel](wxMouseEvent&) { Drag(panel); });
    }

private:
    void Drag(wxWindow* from)
    {
        wxDataObject* data = nullptr;
        if (m_bFiles) {
            auto* files = new wxFileDataObject;
            for (const wxString& item : m_Items)
                files->AddFile(item);
            data = files;
        } else {
            data = new wxTextDataObject(m_Items.empty() ? wxString() : m_Items[0]);
        }
        wxDropSource source(*data, from);
        const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
        std::printf("drag ended: %d\n", static_cast<int>(result));
        std::fflush(stdout);
        delete data;
    }

    bool m_bFiles;
    wxArrayString m_Items;
};

class DragApp final : public wxApp {
public:
    bool OnInit() override
    {
        if (argc < 3)
            return false;
        const wxString kind = argv[1];
        wxArrayString items;
        for (int i = 2; i < argc; ++i)
            items.push_back(argv[i]);
        if (kind == "primary") {
            // Held from before the window shows, so a test that sees the window may paste it.
            wxTheClipboard->UsePrimarySelection(true);
            if (!wxTheClipboard->Open())
                return false;
            const bool set = wxTheClipboard->SetData(new wxTextDataObject(items[0]));
            wxTheClipboard->Close();
            if (!set)
                return false;
        }
        auto* frame = new DragFrame(kind == "files", items);
        frame->Show();
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(DragApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
