// Feeds arbitrary bytes to every parse operation of the XML reply classes, checks what each
// promises whatever the NAS sends (results in range, texts inside their fields, lists within
// their caps, a login's session only when it passed), and that a body read in two pieces reads
// as it does whole.
#include "TrevloServer/Xml/AccountListXml.h"
#include "TrevloServer/Xml/AuthLoginResultXml.h"
#include "TrevloServer/Xml/BTTaskListXml.h"
#include "TrevloServer/Xml/CgiResultXml.h"
#include "TrevloServer/Xml/ConfigurationXml.h"
#include "TrevloServer/Xml/QueryShareFolderResultXml.h"
#include "TrevloServer/Xml/RSSJobListXml.h"
#include "TrevloServer/Xml/TaskDetailXml.h"
#include "TrevloServer/Xml/TaskFileListXml.h"
#include "TrevloServer/Xml/VkXmlParserBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool Terminated(const char16_t* field, size_t units)
{
    for (size_t i = 0; i < units; ++i)
        if (field[i] == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);

    CgiResultXml result;
    result.Parse(body.c_str());
    CgiResultXml docRoot;
    docRoot.ParseDocRoot(body.c_str());
    ConfigurationXml v2;
    v2.Parse(body.c_str());
    ConfigurationXml v1;
    v1.ParseV1(body.c_str());
    TaskFileListXml files;
    files.Parse(body.c_str());
    TaskDetailXml detail;
    detail.Parse(body.c_str());
    AccountListXml accounts;
    accounts.Parse(body.c_str());
    for (int i = 0; i < accounts.GetCount(); ++i) {
        const tagAccountInfo* a = accounts.GetAt(i);
        if (!Terminated(a->Host, 256) || !Terminated(a->User, 256) || !Terminated(a->Pass, 256) ||
            a->Enable > 1 || a->reserved1 != 0 || a->reserved2[0] != 0 || a->reserved2[1] != 0)
            __builtin_trap();
    }
    if (!Terminated(accounts.Errmsg, 128) || accounts.Result < -1 || accounts.Result > 1)
        __builtin_trap();

    if (!Terminated(result.Errmsg, 256) || !Terminated(result.Version, 256) ||
        !Terminated(v2.Errmsg, 256) || !Terminated(v2.V2BT.Download_Folder, 256) ||
        !Terminated(v2.V2Http.Move_Completed_Task_Folder, 256))
        __builtin_trap();
    if (result.Result < -1 || result.Result > 1 || v2.Result < -1 || v2.Result > 1)
        __builtin_trap();

    // A file list never passes its cap, and every text of both replies ends inside its field.
    if (files.GetCount() < 0 ||
        static_cast<size_t>(files.GetCount()) > TaskFileListXml::kDefaultRecordLimit ||
        !Terminated(files.Errmsg, 256) || !Terminated(detail.Errmsg, 256) || files.Result < -1 ||
        files.Result > 1 || detail.Result < -1 || detail.Result > 1)
        __builtin_trap();
    for (int i = 0; i < files.GetCount(); ++i) {
        const tagFileInfo* file = files.GetAt(i);
        if (!file || file->Checked > 1 || !Terminated(file->Path, 256))
            __builtin_trap();
    }
    const char16_t* const detailFields[] = {
        detail.Detail.Creation_Date, detail.Detail.Name,         detail.Detail.Comment,
        detail.Detail.Creator,       detail.Detail.Piece_Length, detail.Detail.Num_Pieces,
        detail.Detail.Infohash,      detail.Detail.Trackers,     detail.Detail.Error,
        detail.Detail.Next_Announce, detail.Detail.Active_Time,  detail.Detail.Seeding_Time};
    for (const char16_t* field : detailFields)
        if (!Terminated(field, 256))
            __builtin_trap();
    if (!Terminated(detail.Detail.movefilefolder, 65) || !Terminated(detail.Detail.dl_folder, 65))
        __builtin_trap();

    QueryShareFolderResultXml shares;
    if (shares.Parse(body.c_str()) == 1 && shares.Result != -1 && shares.Result != 1)
        __builtin_trap();
    if (!Terminated(shares.Errmsg, 128) ||
        static_cast<size_t>(shares.GetCount()) > shares.GetRecordLimit())
        __builtin_trap();
    for (int i = 0; i < shares.GetCount(); ++i)
        if (!Terminated(shares.GetAt(i)->Name, 256))
            __builtin_trap();

    RSSJobListXml jobs;
    jobs.Parse(body.c_str());
    if (!Terminated(jobs.Errmsg, 256) || jobs.Result < -1 || jobs.Result > 1 ||
        static_cast<size_t>(jobs.GetCount()) > jobs.GetRecordLimit())
        __builtin_trap();
    for (int i = 0; i < jobs.GetCount(); ++i) {
        const tagRSSJobInfo* job = jobs.GetAt(i);
        if (!job || job->Enable_Episode > 1 || job->reserved != 0 || !Terminated(job->Name, 256) ||
            !Terminated(job->Filter, 256) || !Terminated(job->Exclusion_Filter, 256) ||
            !Terminated(job->URL_Applied, 2084) || !Terminated(job->Last_Check, 256) ||
            !Terminated(job->Episode, 257))
            __builtin_trap();
    }

    // The generation 2.0 login: a session id only when the login passed, and nothing read from a
    // document that did not load.
    AuthLoginResultXml login;
    const int loginRet = login.Parse(body.c_str());
    if ((loginRet != 1 && loginRet != -1) || (login.authPassed != 1 && login.authPassed != -1) ||
        (login.authPassed != 1 && (!login.authSid.empty() || login.isAdmin != 0)) ||
        (loginRet == -1 &&
         (login.authPassed != -1 || login.errorValue != 0 || login.authMessageRet != 0)))
        __builtin_trap();

    // The NAS name: read only behind a head that succeeded.
    QueryServerNameResultXml name;
    const int nameRet = name.Parse(body.c_str());
    if ((nameRet != 1 && nameRet != -1) || name.Result < -1 || name.Result > 1 ||
        (name.Result == -1 && !name.Value.empty()) || (nameRet == -1 && !name.Value.empty()) ||
        !Terminated(name.Errmsg, 256) || !Terminated(name.Version, 256))
        __builtin_trap();

    // Two pieces, split where the first byte says, read as the whole body.
    const std::string_view text(body.c_str());
    const size_t at = size > 0 ? data[0] % (text.size() + 1) : 0;
    BTTaskListXml whole, split;
    const int wholeRet = whole.Parse(body.c_str());
    if (split.Parse({text.substr(0, at), text.substr(at)}) != wholeRet ||
        whole.GetCount() != split.GetCount())
        __builtin_trap();
    for (int i = 0; i < whole.GetCount(); ++i)
        if (std::memcmp(whole.GetAt(i), split.GetAt(i), sizeof(tagBTTaskInfo)) != 0)
            __builtin_trap();
    return 0;
}
