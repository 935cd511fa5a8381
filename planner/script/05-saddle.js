// Saddle layer, and the hit, saddle and cycle lists the later stages fill; continues the body of plan()
// begun in 01-helpers.js.
  function saddleHash(cycleIndex, pulseIndex) {
    var x = (seed ^ Math.imul(cycleIndex + 1, 0x9e3779b1) ^ Math.imul(pulseIndex + 7, 0x85ebca6b)) >>> 0;
    x = (x ^ (x >>> 16)) >>> 0;
    x = Math.imul(x, 0x7feb352d) >>> 0;
    x = (x ^ (x >>> 15)) >>> 0;
    x = Math.imul(x, 0x846ca68b) >>> 0;
    x = (x ^ (x >>> 16)) >>> 0;
    return x;
  }

  var hits = [];
  var saddle = [];
  var cycles = [];

  function addWeightedSaddleCycle(gait, weight, cycleIndex, cycleStart, cycleDuration, sf, en) {
    if (weight <= 0) return;
    var from = saddle.length;
    addSaddleCycle(gait, cycleIndex, cycleStart, cycleDuration, sf, en);
    for (var j = from; j < saddle.length; j++) saddle[j].gain *= weight;
  }
  // The energy and speed factors of the pulses, kept for the last arguments (every cycle passes the same).
  var pulseEnergyOf = NaN, pulseEnergy = 0, pulseSpeedOf = NaN, pulseSpeed = 0;
  function addSaddleCycle(gait, cycleIndex, cycleStart, cycleDuration, sf, en, nextGait, progress) {
    if (nextGait !== undefined && nextGait !== null && nextGait !== gait && progress > 0) {
      var blend = motionCurve(progress);
      addWeightedSaddleCycle(gait, 1 - blend, cycleIndex, cycleStart, cycleDuration, sf, en);
      addWeightedSaddleCycle(nextGait, blend, cycleIndex, cycleStart, cycleDuration, sf, en);
      return;
    }
    if (!saddleEnabled || saddleSliceCount <= 0 || saddleWalkSliceCount <= 0) return;
    var profile = SADDLE_GAIT_PROFILES[gait] || SADDLE_GAIT_PROFILES.walk;
    var walk = gait === "walk";
    if (en !== pulseEnergyOf) {
      pulseEnergyOf = en;
      pulseEnergy = clamp(Math.pow(Math.max(0.1, en), 0.48), 0.48, 1.65);
    }
    if (sf !== pulseSpeedOf) {
      pulseSpeedOf = sf;
      pulseSpeed = Math.pow(Math.max(0.3, sf), 0.2);
    }
    var gaitEnergy = pulseEnergy;
    for (var k = 0; k < profile.phases.length; k++) {
      var phi = profile.phases[k];
      var h = saddleHash(cycleIndex, k);
      var control = naturalnessAt(cycleStart + phi * cycleDuration);
      var humanOffset = ((h & 1023) / 1023 - 0.5) * control * (walk ? 0.036 : 0.02);
      var rateVariation = (((h >>> 10) & 1023) / 1023 - 0.5) * 0.055 * control;
      var gainVariation = 1 + (0.88 + (((h >>> 20) & 255) / 255) * 0.24 - 1) * control;
      saddle.push({
        time: Math.max(0, cycleStart + phi * cycleDuration + humanOffset),
        gait: gait,
        cycle: cycleIndex,
        sliceIndex: h % (walk ? saddleWalkSliceCount : saddleSliceCount),
        rate: clamp(profile.rate * pulseSpeed * (1 + rateVariation), 0.68, 1.55),
        gain: profile.gains[k] * gaitEnergy * gainVariation,
        duration: profile.duration,
        pan: (((h >>> 8) & 255) / 255 - 0.5) * (walk ? 0.055 : 0.12) * setPanStrength / 100,
        settling: false
      });
    }
  }

  function addSettlingMovement() {
    if (!(envStop > 0) || !saddleEnabled || saddleWalkSliceCount <= 0 || hits.length === 0) return;
    var lastContact = 0;
    for (var i = 0; i < hits.length; i++) lastContact = Math.max(lastContact, hits[i].time);
    var first = null;
    for (i = 0; i < hits.length; i++) {
      if (hits[i].time >= cruiseEnd && (first === null || hits[i].time < first.time)) first = hits[i];
    }
    if (first === null) first = hits[0];
    var last = hits[hits.length - 1];
    var loss = clamp((first.tempo - last.tempo) / Math.max(1, first.tempo), 0, 1);
    var elapsed = Math.max(0.3, lastContact - first.time);
    var strength = clamp((3 * loss) / elapsed, 0, 1);
    var cut = lastContact - (0.18 + 0.12 * strength);
    var kept = [];
    for (i = 0; i < saddle.length; i++) if (saddle[i].time < cut) kept.push(saddle[i]);
    saddle = kept;
    saddle.push({
      time: lastContact + 0.1 + 0.18 * (1 - strength),
      gait: "walk",
      cycle: Math.max(0, cycles.length - 1),
      sliceIndex: saddleHash(cycles.length, 9) % saddleWalkSliceCount,
      rate: 0.78 + 0.1 * strength,
      gain: (0.045 + 0.085 * strength) * Math.pow(Math.max(0.1, setEnergy / 60), 0.48),
      duration: 0.85 + 0.3 * strength,
      pan: 0,
      settling: true
    });
  }
