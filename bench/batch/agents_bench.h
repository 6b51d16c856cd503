// The batch bench's part (f): the jobs for several agents of a CI server,
// planned over the tree of part (d), and what planning them costs.
#pragma once

namespace lumbrel {

// Prints, for 1, 2, 4 and 8 agents of 4 lanes with builds of 3 to 60 s and
// a minute's overhead a job, the simulated length of the pipeline against
// its lower bound and against one agent (goal at 4 agents: within 1.25 x the
// bound and at least 3 x faster than one); then the time to plan the jobs
// for 5,000 projects against the time of the build plan they come from, and
// what each engine's file for them comes to on 4 and 8 agents against the
// engine's limit on a file.
void MeasureAgentJobs();

}  // namespace lumbrel
