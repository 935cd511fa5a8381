// The constant tables: gait names, default tempi and beats, the feet and their sound profiles, and the
// saddle profiles. Internally gaits are ranks 0..3 and feet indexes 0..3; -1 means "none".
function tableStage() {
  "use strict";
  var GAIT_NAMES = ["walk", "trot", "canter", "gallop"];
  var FOOT_NAMES = ["LF", "RF", "LH", "RH"];
  var GAITS = {
    walk: { tempo: 45, beats: [["LH"], ["LF"], ["RH"], ["RF"]] },
    trot: { tempo: 76, beats: [["LH", "RF"], ["RH", "LF"]] },
    canter: { tempo: 94, beats: [["LH"], ["RH", "LF"], ["RF"]] },
    gallop: { tempo: 135, beats: [["LH"], ["RH"], ["LF"], ["RF"]] }
  };
  var FOOT_PROFILES = {
    LF: { pan: -0.48, pitch: 1.035, gain: 0.96, body: 1.04, transient: 1.1 },
    RF: { pan: 0.48, pitch: 1.035, gain: 0.96, body: 1.04, transient: 1.1 },
    LH: { pan: -0.3, pitch: 0.965, gain: 1.08, body: 1.16, transient: 0.92 },
    RH: { pan: 0.3, pitch: 0.965, gain: 1.08, body: 1.16, transient: 0.92 }
  };
  var SADDLE_GAIT_PROFILES = {
    walk: { phases: [0.08, 0.58], gains: [0.3, 0.24], rate: 0.86, duration: 1.34 },
    trot: { phases: [0.07, 0.55], gains: [0.62, 0.66], rate: 1.0, duration: 0.5 },
    canter: { phases: [0.08, 0.29, 0.62], gains: [0.54, 0.78, 0.48], rate: 1.1, duration: 0.46 },
    gallop: { phases: [0.1, 0.38, 0.72], gains: [0.66, 0.82, 0.58], rate: 1.24, duration: 0.4 }
  };
  // Default tempo by rank.
  var DT = [GAITS.walk.tempo, GAITS.trot.tempo, GAITS.canter.tempo, GAITS.gallop.tempo];

  function gaitRank(name) {
    for (var i = 0; i < 4; i++) if (GAIT_NAMES[i] === name) return i;
    return -1;
  }
  // Foot name to index by one lookup (a map without a prototype, so no other name is found in it); callers
  // that hold one of the four names read FOOT_INDEX directly.
  var FOOT_INDEX = Object.create(null);
  for (var f = 0; f < 4; f++) FOOT_INDEX[FOOT_NAMES[f]] = f;
  function footIndex(name) {
    if (typeof name !== "string") return -1;
    var i = FOOT_INDEX[name];
    return i === undefined ? -1 : i;
  }

  return {
    GAIT_NAMES: GAIT_NAMES,
    FOOT_NAMES: FOOT_NAMES,
    FOOT_INDEX: FOOT_INDEX,
    GAITS: GAITS,
    FOOT_PROFILES: FOOT_PROFILES,
    SADDLE_GAIT_PROFILES: SADDLE_GAIT_PROFILES,
    DT: DT,
    gaitRank: gaitRank,
    footIndex: footIndex
  };
}
