// The planner's entry: builds each stage over the ones before it, then the schedule, then the finished
// plan. The build nests every stage file inside plan(p), which returns planStages(p).
// Input: p, the plan input. Output: the plan result {hits, saddle, duration}.
function planStages(p) {
  "use strict";
  var env = {};
  env.helpers = helperStage();
  env.tables = tableStage();
  env.settings = settingsStage(p, env);
  env.random = randomStage(env);
  env.sampleChoice = sampleChoiceStage(env);
  env.motion = motionStage(env);
  env.cycles = cycleStage(env);
  env.saddle = saddleStage(env);
  var schedule = scheduleStage(env).build();
  if (schedule === null) return { hits: [], saddle: [], duration: 0 };
  return finishingStage(env).finish(schedule);
}
