// Sample choice: which sample every hoof plays, from the loudness the motion asks for, the timbre it
// wants and what was played recently. Its memory lives for one schedule, from reset() on.
// Input: the samples' features, energy and mass, the selection stream. Output: selectSample and the
// feature lists that the finishing passes read.
function sampleChoiceStage(env) {
  "use strict";
  var Math = globalThis.Math;
  // The engine's functions as locals: a call then skips looking the name up on Math.
  var mathMax = Math.max, mathMin = Math.min, mathPow = Math.pow, mathExp = Math.exp, mathFloor = Math.floor,
      mathSqrt = Math.sqrt, mathLog = Math.log, mathLog2 = Math.log2;
  var clamp = env.helpers.clamp;
  var timbreDistance = env.helpers.timbreDistance;
  var random = env.random;
  var selectionRand = random.selectionRand;
  var samples = env.settings.samples;
  var sampleCount = env.settings.sampleCount;
  var setEnergy = env.settings.setEnergy;
  var setMass = env.settings.setMass;

  // The bag as a ring of `cooldown` slots: bagCount entries, the oldest at bagPos once it is full.
  var bag = [], bagPos = 0, bagCount = 0;
  var inBag = []; // per sample: how many times it is in the bag
  var lastChosen = -1;
  // The timbre history as two parallel rings of 8 (the sample and the foot of each entry), historyCount
  // entries, the oldest at historyHead.
  var historySamples = [0, 0, 0, 0, 0, 0, 0, 0], historyFeet = [0, 0, 0, 0, 0, 0, 0, 0];
  var historyHead = 0, historyCount = 0;
  // Per history slot and per current foot, the entry's term block key less its age (see termBlock): the ring
  // written twice over 16 slots of 4, so the full history from the oldest on is 8 consecutive slots.
  var slotKeys = [];
  for (var sk = 0; sk < 64; sk++) slotKeys.push(0);
  var historyOrdered = []; // the history's samples oldest first, for many samples
  var strengths = [];
  var logStrengths = [], logLow = 0, logSpan = 0;
  var relStrengths = []; // (logStrengths[i] - logLow) / logSpan
  var tailTerms = []; // the desired timbre's tail is fixed: each sample's tail term of the match
  // The feature lists, filled in place by reset() so that their readers can hold them.
  var fBright = [], fLow = [], fAttack = [], fTail = [], fRustle = [];
  var repeatCache = null; // exp(-timbreDistance(i, j) / 0.008), filled lazily

  function reset() {
    bag = [];
    bagPos = 0;
    bagCount = 0;
    inBag = [];
    for (var b = 0; b < sampleCount; b++) inBag.push(0);
    historyHead = 0;
    historyCount = 0;
    lastChosen = -1;
    strengths = [];
    fBright.length = 0;
    fLow.length = 0;
    fAttack.length = 0;
    fTail.length = 0;
    fRustle.length = 0;
    for (var i = 0; i < sampleCount; i++) {
      var f = samples[i];
      strengths.push(Number(f.strength));
      fBright.push(Number(f.bright));
      fLow.push(Number(f.low));
      fAttack.push(Number(f.attack));
      fTail.push(Number(f.tail));
      fRustle.push(Number(f.rustle));
    }
    levelMatchRows = new Map();
    for (var ft = 0; ft < 5; ft++) {
      footTargets[ft] = NaN;
      footRows[ft] = null;
    }
    repeatCache = [];
    for (var q = 0; q < sampleCount * sampleCount; q++) repeatCache.push(-1);
    termBlocks = [];
    termFamilies = [];
    pairRows = [];
    pairRowCount = 0;
    for (var tf = 0; tf < sampleCount; tf++) termFamilies.push(false);
    logStrengths = [];
    var low = Infinity, high = -Infinity;
    for (i = 0; i < sampleCount; i++) {
      var li = mathLog(mathMax(1e-9, strengths[i]));
      logStrengths.push(li);
      if (li < low) low = li;
      if (li > high) high = li;
    }
    logLow = low;
    logSpan = high - low;
    relStrengths = [];
    tailTerms = [];
    for (i = 0; i < sampleCount; i++) {
      relStrengths.push((logStrengths[i] - logLow) / logSpan);
      var dt = fTail[i] - 0.5;
      tailTerms.push(0.2 * dt * dt);
    }
  }

  function sampleTimbre(i) {
    return { bright: fBright[i], low: fLow[i], attack: fAttack[i], tail: fTail[i] };
  }
  function repeatTerm(i, j) {
    var at = i * sampleCount + j;
    var v = repeatCache[at];
    if (v < 0) {
      v = mathExp(-timbreDistance(sampleTimbre(i), sampleTimbre(j)) / 0.008);
      repeatCache[at] = v;
    }
    return v;
  }

  var GAIT_STRENGTH = [0.2, 0.45, 0.68, 0.85];
  // Small constants typed as non-integers: with two such operands the engine stays on its fast path. The
  // values, and so every result, are the same.
  var ONE = 0.5 + 0.5, NEG_THREE = -3.5 + 0.5, ZERO = 0.5 - 0.5;
  var HISTORY_DECAY = [];
  for (var decayAge = 0; decayAge < 8; decayAge++) HISTORY_DECAY.push(mathPow(0.65, decayAge));
  var poolIndexes = [], poolWeights = [];
  var historyFoot = [], historyDecay = [];
  // A history entry's contribution to the repetition of every sample depends only on its sample, whether its
  // foot is the current one, and its age: up to 64 samples these terms are kept, one block of n per triple,
  // each term computed as the sum below would compute it.
  var TERM_BLOCK_SAMPLES = 64;
  var termBlocks = [];
  var historyBlocks = [];
  var termFamilies = []; // per sample: whether its 16 blocks are built
  // The sums of the two oldest entries' blocks of a full history, b0[i] + b1[i] (the first step of every
  // repetition sum), by the two entries' samples and feet; at most PAIR_ROWS kept.
  var pairRows = [], pairRowCount = 0;
  var PAIR_ROWS = 1024;
  function pairRow(key, b0, b1) {
    if (pairRowCount >= PAIR_ROWS) {
      pairRows = [];
      pairRowCount = 0;
    }
    var row = [];
    for (var idx = 0; idx < sampleCount; idx++) row[idx] = b0[idx] + b1[idx];
    pairRows[key] = row;
    pairRowCount++;
    return row;
  }
  function termBlock(sample, sameFoot, age) {
    var key = (sample * 2 + (sameFoot ? 1 : 0)) * 8 + age;
    var block = termBlocks[key];
    if (block === undefined) {
      var n = sampleCount;
      var foot = sameFoot ? 1 : 0.55, decay = HISTORY_DECAY[age];
      block = [];
      for (var idx = 0; idx < n; idx++) {
        var r = repeatCache[idx * n + sample];
        if (r < 0) r = repeatTerm(idx, sample);
        block.push(r * foot * decay);
      }
      termBlocks[key] = block;
    }
    return block;
  }
  // The parts of the loudness target and the cooldown that depend on the settings alone.
  var energyTarget = 0.22 * mathLog2(mathMax(0.1, setEnergy / 60));
  var massTarget = 0.16 * mathLog2(mathMax(0.1, setMass / 500));
  // +0 as a non-integer-typed number, for the fast path of the per-hit sums
  if (energyTarget === 0 && 1 / energyTarget > 0) energyTarget = ZERO;
  if (massTarget === 0 && 1 / massTarget > 0) massTarget = ZERO;
  var cooldown = mathMin(sampleCount - 1, mathMax(1, mathFloor(mathSqrt(sampleCount) / 2)));

  // level · match of every sample for one loudness target. Steady gaits repeat a handful of targets (one per
  // foot) and ramps sweep through many, so the rows are kept by their exact target, up to a bound.
  var levelMatchRows = new Map();
  var LEVEL_MATCH_ROWS = 512;
  // Per foot (index + 1, so that -1, no foot, has its slot too) the last target and its row; NaN matches
  // no target. levelMatchFor is called only for a target not in levelMatchRows.
  var footTargets = [NaN, NaN, NaN, NaN, NaN], footRows = [null, null, null, null, null];
  function levelMatchFor(target) {
    var row = [];
    var dBright = 0.25 + 0.45 * target, dLow = 0.62 - 0.18 * target, dAttack = 0.2 + 0.5 * target;
    var idx, db, dl, da;
    if (logSpan < 1e-8) {
      // level is 1 for every sample, and 1 * x is x.
      for (idx = 0; idx < sampleCount; idx++) {
        db = fBright[idx] - dBright, dl = fLow[idx] - dLow, da = fAttack[idx] - dAttack;
        row[idx] = mathExp(NEG_THREE * (0.35 * db * db + 0.25 * dl * dl + 0.2 * da * da + tailTerms[idx]));
      }
    } else {
      for (idx = 0; idx < sampleCount; idx++) {
        var z = (relStrengths[idx] - target) / 0.23;
        var level = 0.04 + mathExp(-0.5 * z * z);
        db = fBright[idx] - dBright, dl = fLow[idx] - dLow, da = fAttack[idx] - dAttack;
        row[idx] = level * mathExp(NEG_THREE * (0.35 * db * db + 0.25 * dl * dl + 0.2 * da * da + tailTerms[idx]));
      }
    }
    if (levelMatchRows.size >= LEVEL_MATCH_ROWS) levelMatchRows.clear();
    levelMatchRows.set(target, row);
    return row;
  }

  // One choice from the motion's foot (index 0..3), source gait, target gait (-1 for none), transition
  // progress and role accent; its one draw comes from the selection stream.
  function selectSample(foot, sourceGait, targetGait, blend, roleAccent) {
    var n = sampleCount;
    if (n === 1) {
      lastChosen = 0;
      return 0;
    }
    var pool = poolIndexes;
    var np = 0;
    var from = GAIT_STRENGTH[sourceGait];
    var to = targetGait >= 0 ? GAIT_STRENGTH[targetGait] : from;
    // from is at least 0.2, so from + ±0 is from
    var target = (blend === 0 ? from : from + (to - from) * blend) + energyTarget + massTarget + 0.5 * (roleAccent - ONE);
    if (!(target > 0 && target < 1)) target = clamp(target, 0, 1);
    var m = historyCount;
    // Each foot's last row first: a steady gait gives a foot the same target hit after hit.
    var lm;
    if (target === footTargets[foot + 1]) {
      lm = footRows[foot + 1];
    } else {
      lm = levelMatchRows.get(target);
      if (lm === undefined) lm = levelMatchFor(target);
      footTargets[foot + 1] = target;
      footRows[foot + 1] = lm;
    }
    var weights = poolWeights;
    var history = historySamples, head = historyHead;
    var sum = ZERO; // the weights are never -0, so ZERO + w is w
    var pi, idx, repetition, w;
    // The last chosen sample is always in the bag (the cooldown is at least 1), so the pool is every sample
    // not in the bag, in order.
    var choice, selected;
    if (n <= TERM_BLOCK_SAMPLES) {
      // The weights by sample index, the pool being every index not in the bag.
      if (m === 8 && foot >= 0) {
        // The full history, oldest first (every history sample's blocks are built when it enters), and
        // the sum below written out in the same order, its first step kept (0 + x is x for these terms,
        // which are never -0).
        var sk = slotKeys, base = head * 4 + foot, tb = termBlocks;
        var key0 = sk[base] + 7, key1 = sk[base + 4] + 6;
        // A block's key less its age is 8 * (2 * sample + same foot).
        var pairKey = (key0 >> 3) * 2 * n + (key1 >> 3);
        var b01 = pairRows[pairKey];
        if (b01 === undefined) b01 = pairRow(pairKey, tb[key0], tb[key1]);
        var b2 = tb[sk[base + 8] + 5];
        var b3 = tb[sk[base + 12] + 4], b4 = tb[sk[base + 16] + 3], b5 = tb[sk[base + 20] + 2];
        var b6 = tb[sk[base + 24] + 1], b7 = tb[sk[base + 28]];
        for (idx = 0; idx < n; idx++) {
          if (inBag[idx] !== 0) {
            weights[idx] = ZERO;
            continue;
          }
          repetition = b01[idx] + b2[idx] + b3[idx] + b4[idx] + b5[idx] + b6[idx] + b7[idx];
          w = lm[idx] * (0.12 + 0.88 * mathExp(-1.8 * repetition));
          weights[idx] = w;
          sum += w;
        }
      } else {
        var blocks = historyBlocks;
        for (var hb = 0; hb < m; hb++) {
          var at = (head + hb) & 7;
          var same = historyFeet[at] === foot;
          var key = (history[at] * 2 + (same ? 1 : 0)) * 8 + (m - 1 - hb);
          var block = termBlocks[key];
          blocks[hb] = block === undefined ? termBlock(history[at], same, m - 1 - hb) : block;
        }
        for (idx = 0; idx < n; idx++) {
          if (inBag[idx] !== 0) {
            weights[idx] = ZERO;
            continue;
          }
          repetition = 0;
          for (var kb = 0; kb < m; kb++) repetition += blocks[kb][idx];
          w = lm[idx] * (0.12 + 0.88 * mathExp(-1.8 * repetition));
          weights[idx] = w;
          sum += w;
        }
      }
      // Walk the pool in order, subtracting each weight; rounding can leave the last of the pool. The
      // samples in the bag weigh 0 here, and x - 0 is x, so the walk runs over every index and only the
      // index it stops at is checked.
      choice = selectionRand() * sum;
      selected = n - 1;
      while (inBag[selected] !== 0) selected--;
      for (idx = 0; idx < n; idx++) {
        choice -= weights[idx];
        if (choice <= 0 && inBag[idx] === 0) {
          selected = idx;
          break;
        }
      }
    } else {
      for (var i = 0; i < n; i++) {
        if (inBag[i] === 0) pool[np++] = i;
      }
      for (var hk = 0; hk < m; hk++) {
        historyOrdered[hk] = history[(head + hk) & 7];
        historyFoot[hk] = historyFeet[(head + hk) & 7] === foot ? 1 : 0.55;
        historyDecay[hk] = HISTORY_DECAY[m - 1 - hk];
      }
      history = historyOrdered;
      for (pi = 0; pi < np; pi++) {
        idx = pool[pi];
        repetition = 0;
        var row = idx * n;
        for (var k = 0; k < m; k++) {
          var r = repeatCache[row + history[k]];
          if (r < 0) r = repeatTerm(idx, history[k]);
          repetition += r * historyFoot[k] * historyDecay[k];
        }
        w = lm[idx] * (0.12 + 0.88 * mathExp(-1.8 * repetition));
        weights[pi] = w;
        sum += w;
      }
      choice = selectionRand() * sum;
      selected = pool[np - 1];
      for (pi = 0; pi < np; pi++) {
        choice -= weights[pi];
        if (choice <= 0) {
          selected = pool[pi];
          break;
        }
      }
    }
    // Into the bag, the oldest entry dropped once it holds `cooldown`.
    inBag[selected]++;
    if (bagCount === cooldown) inBag[bag[bagPos]]--;
    else bagCount++;
    bag[bagPos] = selected;
    bagPos = bagPos + 1 === cooldown ? 0 : bagPos + 1;
    lastChosen = selected;
    // Into the history, the oldest entry dropped once it holds 8.
    var slot;
    if (historyCount === 8) {
      slot = head;
      historyHead = (head + 1) & 7;
    } else {
      slot = historyCount++;
    }
    historySamples[slot] = selected;
    historyFeet[slot] = foot;
    if (n <= TERM_BLOCK_SAMPLES) {
      if (!termFamilies[selected]) {
        for (var fs = 0; fs < 2; fs++) for (var fa = 0; fa < 8; fa++) termBlock(selected, fs === 1, fa);
        termFamilies[selected] = true;
      }
      var k0 = selected * 16, at4 = slot * 4, keys = slotKeys;
      keys[at4] = keys[at4 + 32] = foot === 0 ? k0 + 8 : k0;
      keys[at4 + 1] = keys[at4 + 33] = foot === 1 ? k0 + 8 : k0;
      keys[at4 + 2] = keys[at4 + 34] = foot === 2 ? k0 + 8 : k0;
      keys[at4 + 3] = keys[at4 + 35] = foot === 3 ? k0 + 8 : k0;
    }
    return selected;
  }

  return {
    reset: reset,
    selectSample: selectSample,
    bright: fBright,
    low: fLow,
    rustle: fRustle
  };
}
