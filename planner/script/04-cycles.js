// Gait cycles: accents, layouts and the contacts of one cycle; continues the body of plan() begun in
// 02-tables.js.
  function roleAccent(g, b, foot) {
    var leadFore = leadLeft ? "LF" : "RF";
    var outsideHind = leadLeft ? "RH" : "LH";
    var hind = foot === "LH" || foot === "RH";
    if (g === 0) {
      if (hind) return b % 2 === 0 ? 1.015 : 1.0;
      return 0.985 + (b % 2 === 1 ? 0.015 : 0);
    }
    if (g === 1) return b === 0 ? 0.98 : 1.02;
    if (g === 2) {
      if (foot === leadFore) return 1.11;
      if (foot === outsideHind) return 0.94;
      if (b === 1) return 1.02;
      return 1;
    }
    var a = foot === leadFore ? 1.1 : hind ? 1.02 : 0.98;
    if (b === 0) a *= 0.96;
    return a;
  }

  // Per-gait layout: beats (mirrored for a left lead), accents, pair centres and phases. The options that
  // shape it (speed, stride, suspension, width) are the same for every cycle of a plan, so it is built once.
  var layoutCache = [null, null, null, null];
  function gaitLayout(g, opts) {
    var cached = layoutCache[g];
    if (cached !== null) return cached;
    var beats = GAITS[GAIT_NAMES[g]].beats;
    var mirror = leadLeft && (g === 2 || g === 3);
    var feet = [], accents = [], pans = [];
    for (var i = 0; i < beats.length; i++) {
      var bf = [], ba = [];
      for (var k = 0; k < beats[i].length; k++) {
        var f = mirror ? mirrorFoot(beats[i][k]) : beats[i][k];
        bf.push(f);
        ba.push(roleAccent(g, i, f));
      }
      feet.push(bf);
      accents.push(ba);
      pans.push(g === 1 ? trotPairPan(i, opts.panStrength) : 0);
    }
    var phases = beatPhases(g, opts.speedFactor, opts.strideFactor, opts.suspensionPct);
    var minGapPhase = Infinity;
    for (i = 0; i < phases.length; i++) {
      var nextPhase = i + 1 < phases.length ? phases[i + 1] : 1;
      minGapPhase = Math.min(minGapPhase, nextPhase - phases[i]);
    }
    cached = { feet: feet, accents: accents, pans: pans, phases: phases, minGapPhase: minGapPhase };
    layoutCache[g] = cached;
    return cached;
  }

  function generateMotionCycle(g, c, T, D, opts) {
    var lay = gaitLayout(g, opts);
    var phases = lay.phases;
    var nb = phases.length;
    var minGap = lay.minGapPhase * D;
    var corr = opts.correlation, stab = opts.stability;
    var human = clamp(opts.humanization, 0, 1);
    human = human * human;
    var extreme = opts.jitter * (0.35 + 1.65 * (1 - corr));

    var limit = (1 - human) * Math.min(0.08, Math.max(0, opts.drift) * (0.25 + 0.35 * (1 - stab))) +
                (0.74 + 0.21 * smoothstep01((Math.sqrt(human) - 0.7) / 0.3)) * human;
    var g1 = gaussian();
    var cycleDrift = 1 + clamp(g1 * limit * 0.45, -limit, limit);
    opts.previousDrift = smooth(opts.previousDrift, cycleDrift,
                                (1 - human) * (0.06 + 0.14 * (1 - stab)) + 0.85 * human);

    var budget = Math.min(minGap * (0.08 + 0.17 * human), Math.max(0, opts.jitter) * (0.3 + human));
    var g2 = gaussian();
    var raw = clamp(g2 * budget * 0.5, -budget, budget);
    var shared = clamp(smooth(opts.previousSharedJitter, raw, 0.12 + 0.18 * (1 - corr) + 0.45 * human), -budget,
                       budget);
    opts.previousSharedJitter = shared;

    var beatBudget = Math.min(minGap * (0.035 + 0.1 * human), extreme * (0.12 + 0.5 * human)) *
                     Math.max(1 - corr, 0.4 * human);
    var singleBudget = Math.min(minGap * 0.005, extreme * 0.025) * (1 - corr);

    var events = [];
    for (var i = 0; i < nb; i++) {
      var phi = phases[i];
      var g3 = gaussian();
      var sharedJ = shared + clamp(g3 * beatBudget * 0.5, -beatBudget, beatBudget);
      var before = i > 0 ? phases[i - 1] : phases[nb - 1] - 1;
      var after = i + 1 < nb ? phases[i + 1] : 1;
      var margin = Math.min(phi - before, after - phi) * D * 0.2;
      var base = T + phi * D + clamp(sharedJ, -margin, margin);
      var feet = lay.feet[i];
      var pair = feet.length === 2;
      var split = 0;
      if (pair) {
        var r1 = rand();
        var r2 = rand();
        var natural = g === 1 ? 0.007 + 0.005 * r1 : 0.006 + 0.003 * r1;
        var user = opts.dissociationMs * (0.25 + 0.75 * (1 - corr)) * (0.7 + 0.3 * r2);
        split = Math.min(natural + user, (after - phi) * D * 0.2);
      }
      for (var k = 0; k < feet.length; k++) {
        var bf = pair ? Math.min(0.0005, split * 0.1) : singleBudget;
        var g4 = gaussian();
        var time = base + k * split + clamp(g4 * bf * 0.5, -bf, bf);
        events.push({
          foot: feet[k],
          time: time,
          stanceDuration: 0,
          cycle: c,
          roleAccent: lay.accents[i][k],
          trotPair: g === 1 && pair,
          pairPan: lay.pans[i]
        });
      }
    }
    attachStance(events, g, D, opts);
    return events;
  }

  // Places the contacts of one cycle where the blended gait and the cycle clock put them.
  function generateContactMotion(c, T, D, opts, clock) {
    var before = rs;
    var baseEvents = generateMotionCycle(opts.gait, c, T, D, opts);
    var after = rs;
    var templateOptions = copyCycleOptions(opts);
    // Templates per gait, indexed by foot; built on first use from the base cycle's random numbers.
    var templates = [null, null, null, null];
    function template(g) {
      var tpl = templates[g];
      if (tpl === null) {
        var saved = rs;
        rs = before;
        var evs = generateMotionCycle(g, c, T, D, copyCycleOptions(templateOptions));
        rs = saved;
        tpl = [null, null, null, null];
        for (var i = 0; i < evs.length; i++) {
          var ev = evs[i];
          ev.rel = (ev.time - T) / D;
          tpl[footIndex(ev.foot)] = ev;
        }
        templates[g] = tpl;
      }
      return tpl;
    }
    rs = after;

    var st = { gait: 0, next: -1, blend: 0, tempo: 0 };
    function landingAt(fi, x) {
      blendInto(x, st);
      var a = template(st.gait)[fi];
      var b = template(st.next >= 0 ? st.next : st.gait)[fi];
      var pp = motionCurve(st.blend);
      var phase = a.rel + (b.rel - a.rel) * pp;
      return clockTime(clock, phase);
    }
    function positionAt(fi, x) {
      var s = motionStateAtTime(x);
      var a = template(s.gait)[fi];
      var b = template(s.next >= 0 ? s.next : s.gait)[fi];
      var pp = motionCurve(s.blend);
      var phase = a.rel + (b.rel - a.rel) * pp;
      var contact = clockTime(clock, phase);
      var k = contactKinematics(contact);
      var stance = (a.stanceDuration + (b.stanceDuration - a.stanceDuration) * pp) * k.support;
      var chosen = pp < 0.5 ? a : b;
      var aw = a.trotPair ? 1 : 0, bw = b.trotPair ? 1 : 0;
      return {
        foot: chosen.foot,
        time: contact,
        stanceDuration: clockTime(clock, phase + stance / D) - contact,
        roleAccent: a.roleAccent + (b.roleAccent - a.roleAccent) * pp,
        trotWeight: aw + (bw - aw) * pp,
        pairPan: chosen.pairPan,
        cycle: chosen.cycle,
        sourceGait: s.gait,
        targetGait: s.next,
        transitionProgress: pp,
        tempo: s.tempo,
        kinematics: k
      };
    }

    var out = [];
    var lo0 = T - 0.15 * D, hi0 = T + 1.15 * D;
    // Where the blend cannot change over the search range the landing is one number; the bisection then
    // only has to retrace its steps to end at the same trial time.
    var steady = blendConstantOver(lo0, hi0);
    for (var i = 0; i < baseEvents.length; i++) {
      var fi = footIndex(baseEvents[i].foot);
      var lo = lo0, hi = hi0;
      var landing = steady ? landingAt(fi, lo0) : 0;
      for (var step = 0; step < 24; step++) {
        var mid = (lo + hi) / 2;
        if ((steady ? landing : landingAt(fi, mid)) > mid) lo = mid;
        else hi = mid;
      }
      out.push(positionAt(fi, (lo + hi) / 2));
    }
    return out;
  }
