#pragma once
// Open Folder of a task: the NAS is asked for the task's folder, which is then looked for on the
// NAS's file share with the NAS's credentials and opened with the user's file manager.
#include "App/Core/Frame/CommandOutcome.h"
#include "App/Core/Frame/FrameParts.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <memory>

class CServer;
class IDialogs;

// The NAS's file share, reached with the NAS's user name and password. Called off the GUI thread.
class IShareAccess {
public:
    virtual ~IShareAccess() = default;
    static constexpr int kNotFound = 2;
    static constexpr int kNoAccess = 5;
    // 0 when the location exists and the credentials open it; kNotFound when it does not exist
    // and kNoAccess when the user may not see it (the share itself answered both); another code
    // when the share cannot be reached or refused the credentials.
    virtual int Stat(const wxString& location, const wxString& user, const wxString& password) = 0;
    // Opens the location with the user's file manager; false when no opener could start. An
    // opener that cannot open it after all, however late, has `failureText` shown as an error.
    virtual bool Open(const wxString& location, const wxString& failureText) = 0;
};

class CTaskFolderOpener {
public:
    CTaskFolderOpener(const FrameParts& parts, IDialogs& dialogs,
                      std::shared_ptr<IShareAccess> share);

    // Asks `server` for the folder of its task `id` in the list `listText` and returns while the
    // wait shows; once answered, opens the nearest folder of the task's that the share shows, or
    // tells the user why not. `source` is the task's source as it was chosen, `title` the
    // title of what is told, `commandText` the command's name for a NAS gone meanwhile.
    void Open(CServer& server, const wxString& listText, uint32_t id, const wxString& source,
              const wxString& title, int commandText);

private:
    // Starts `work` on a thread of its own while the frame's wait shows, so the window keeps
    // painting and can be closed meanwhile, and returns; the work is handed a test of whether its
    // result is still wanted. `then` runs from the loop when it finished; when the wait ended
    // first (the user stopped it, or the program is closing) the work ends by itself and nothing
    // is shown.
    void StartUnderWait(std::function<void(const std::function<bool()>&)> work,
                        std::function<void()> then);
    // What Open Folder asked for, and the folder the NAS answered.
    struct FolderAsked {
        ChosenNas chosen;
        wxString source; // the task's source as it was chosen
        wxString title;
        int nCommandText = 0;
        wxString jobFolder;
    };
    // Opens the folder once the NAS has answered with `result`.
    void OpenFoundFolder(const FolderAsked& asked, uint32_t result);

    const FrameParts m_Parts;
    IDialogs& m_Dialogs;
    std::shared_ptr<IShareAccess> m_pShare;
};
