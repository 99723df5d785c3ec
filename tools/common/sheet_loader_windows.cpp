/*
 * Passes the job on by direct call and returns the writer's status.
 */
#include "sheet_job.h"

namespace sekvor::tool {

int RunSheetJob(const SheetJob& job)
{
    return WriteSheetJob(job);
}

} // namespace sekvor::tool
