#include "App/Core/Dialogs/TaskLimits.h"

#include "App/Core/Base/FrameMessages.h"
#include "Common/NasGeneration.h"
#include "Common/Server.h"
#include "Common/SettingsBlocks.h"

#include <cstring>

namespace {

// The tasks a generation 2.0 or 3.0 NAS takes at most (in one list, or in all, as asked).
constexpr uint64_t kModernTaskLimit = 500;

static_assert(sizeof(tagV1SettingInfo) == kV1SettingSize);

// The old generations' limits: `count` more tasks are refused when the current number plus them
// exceeds the maximum. A NAS that overwrites its oldest records when the lists are full never
// runs out of room, and a maximum of -1 is one the NAS did not report.
bool LegacyAddRefuses(const CServer& server, uint64_t count)
{
    tagV1SettingInfo block;
    std::memcpy(&block, server.m_V1Setting, sizeof block);
    // Compared unsigned: a negative count in the record stands for a huge one, never for room.
    const uint32_t max = static_cast<uint32_t>(block.Task_Max_Count);
    const uint32_t current = static_cast<uint32_t>(block.Total_Job);
    if (block.Overwrite_List != 0 || block.Task_Max_Count == -1)
        return false;
    return uint64_t(current) + count > max;
}

// HTTP and FTP tasks: a generation 3.0 NAS reports their number, a 2.0 NAS lists them.
uint64_t HttpTaskCount(const CServer& server)
{
    return server.Generation().Is30()
               ? server.m_dwHttpCount
               : static_cast<uint64_t>(server.m_TaskInfoArray.GetHttpCount());
}

uint64_t CountOf(int count) { return count > 0 ? static_cast<uint64_t>(count) : 0; }

} // namespace

bool FrameAddRefuses(const CServer& server, int category, int count)
{
    const NasGeneration generation = server.Generation();
    const uint64_t n = CountOf(count);
    if (generation.IsLegacy())
        return LegacyAddRefuses(server, n);
    if (!generation.IsModern())
        return true;
    if (category >= TRVCAT_ALL && category <= TRVCAT_COMPLETED)
        return server.m_dwBTAllCount + n > kModernTaskLimit;
    if (category == TRVCAT_HTTP)
        return HttpTaskCount(server) + n > kModernTaskLimit;
    return false;
}

bool LinkDialogAddRefuses(const CServer& server, int count)
{
    const uint64_t n = CountOf(count);
    if (server.Generation().IsModern())
        return server.m_dwBTAllCount + HttpTaskCount(server) + n > kModernTaskLimit;
    return LegacyAddRefuses(server, n);
}

bool LegacyStartRefuses(const CServer& server) { return LegacyAddRefuses(server, 1); }

bool HttpStartRefuses(const CServer& server)
{
    return HttpTaskCount(server) + 1 > kModernTaskLimit;
}
