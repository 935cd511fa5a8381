// The planner's sense of time: the motion envelope, the gait sequence and tempo, the motion state and
// expression at any moment, the cycle clock and the contact kinematics. All pure functions of the
// settings (no random draws); the envelope's lengths are fixed for the plan.
// Input: the settings and the gait tables. Output: the functions and envelope lengths returned below.
function motionStage(env) {
  "use strict";
  var Math = globalThis.Math;
  // The engine's functions as locals: a call then skips looking the name up on Math.
  var mathMax = Math.max, mathMin = Math.min, mathPow = Math.pow, mathFloor = Math.floor, mathSin = Math.sin;
  var clamp = env.helpers.clamp;
  var TWO = 1.5 + 0.5, THREE = 2.5 + 0.5; // fractional-typed, so products with fractions take the quick path
  var smoothstep01 = env.helpers.smoothstep01;
  var DT = env.tables.DT;
  var gaitRank = env.tables.gaitRank;
  var set = env.settings;
  var setTempo = set.setTempo;
  var setSpeed = set.setSpeed;
  var loopMode = set.loopMode;

  function motionEnvelope() {
    var start = set.motionStartOn ? set.setStartTime : 0;
    var stop = set.motionStopOn ? set.setStopTime : 0;
    if (loopMode) {
      start = 0;
      stop = 0;
    }
    return { start: start, cruise: set.setDuration, stop: stop };
  }

  function getTransitionGaits() {
    switch (set.transitionMode) {
    case "walk-trot":
      return [0, 1];
    case "trot-canter":
      return [1, 2];
    case "canter-gallop":
      return [2, 3];
    case "walk-trot-canter":
      return [0, 1, 2];
    case "custom":
      return [0, 1, 2, 3];
    default:
      return [gaitRank(set.currentGait)];
    }
  }

  var envelope = motionEnvelope();
  var envStart = envelope.start, envCruise = envelope.cruise, envStop = envelope.stop;
  var cruiseEnd = envStart + envCruise;
  // With a cruise of positive length, clamp(local, 0, envCruise) outside its open range is one of its
  // bounds (0 for every local <= 0, signed zeros included) or NaN, so the call is left to NaN.
  var cruiseOpen = envCruise > 0;
  var gs = getTransitionGaits();
  var gsLen = gs.length;
  var transFirstBase = set.setTransitionAt;
  var transLength = mathMax(0.1, set.setTransitionDur);
  var tempoChange = set.setTempoChange / 100;
  var setTempoChangeTime = set.setTempoChangeTime;
  var cruiseFirst = mathMin(transFirstBase, envCruise);

  // cruiseGaitAtTime into a scratch record {gait, next, blend}.
  function cruiseGaitInto(t, total, out) {
    if (gsLen === 1) {
      out.gait = gs[0];
      out.next = -1;
      out.blend = 0;
      return out;
    }
    var first = total === envCruise ? cruiseFirst : mathMin(transFirstBase, total);
    if (t <= first) {
      out.gait = gs[0];
      out.next = gs[1];
      out.blend = 0;
      return out;
    }
    var raw = (t - first) / transLength;
    // Math.floor and Math.min without the engine calls, for the values they can see here (NaN included).
    var k = raw > 0 && raw < 2147483648 ? raw | 0 : mathFloor(raw);
    var last = gsLen - 1;
    if (k > last) k = last;
    var fraction = raw - k;
    out.blend = k >= last ? 0 : fraction > 0 && fraction < 1 ? fraction : clamp(fraction, 0, 1);
    out.gait = gs[k];
    out.next = gs[k + 1 > last ? last : k + 1];
    return out;
  }
  function cruiseGaitAtTime(t, total) {
    return cruiseGaitInto(t, total, { gait: 0, next: -1, blend: 0 });
  }

  var cgScratch = { gait: 0, next: -1, blend: 0 };
  var tempoScale = setTempo / DT[gs[0]];
  function gaitDefaultTempoAtTime(t, total) {
    if (gsLen === 1) return setTempo;
    var scale = tempoScale;
    var s = cruiseGaitInto(t, total, cgScratch);
    if (s.next < 0 || s.next === s.gait) return DT[s.gait] * scale;
    return (DT[s.gait] + (DT[s.next] - DT[s.gait]) * smoothstep01(s.blend)) * scale;
  }
  function cruiseTempoAtTime(t, total) {
    return tempoChangeOf(gaitDefaultTempoAtTime(t, total), t, total);
  }
  // The half width and centre of the change over the cruise, the usual total.
  var cruiseHalf = mathMin(mathMax(0.1, setTempoChangeTime), envCruise / 2), cruiseCentre = envCruise / 2;
  function tempoChangeOf(base, t, total) {
    var cruise = total === envCruise;
    var half = cruise ? cruiseHalf : mathMin(mathMax(0.1, setTempoChangeTime), total / 2);
    var centre = cruise ? cruiseCentre : total / 2;
    var a = half === 0 ? 1 : clamp((t - (centre - half)) / (2 * half), 0, 1);
    return base * (1 + tempoChange * a * a * (3 - 2 * a));
  }

  // Constants of the ramps: the first cruise gait and tempo, and the state the cruise ends in.
  var rampTarget = cruiseGaitAtTime(0, envCruise).gait;
  var rampCruiseTempo = cruiseTempoAtTime(0, envCruise);
  // The stop ramp steps down from the cruise state at local time clamp(t - start, 0, cruise). That is the
  // cruise's last moment except when start + cruise rounds below the exact sum, so t - start can fall an ulp
  // short of the cruise for t right at its end; such times get their own state.
  var endState = { gait: 0, next: -1, blend: 0 };
  var endRank = 0, endInitial = 0;
  function stopStartAt(local) {
    var s = cruiseGaitInto(local, envCruise, endState);
    endRank = s.gait + (s.next >= 0 ? s.blend * (s.next - s.gait) : 0);
    endInitial = s.next >= 0 ? DT[s.gait] + (DT[s.next] - DT[s.gait]) * smoothstep01(s.blend) : DT[s.gait];
  }
  stopStartAt(envCruise);
  var cruiseEndRank = endRank, cruiseEndInitial = endInitial;
  function stopRankFor(local) {
    if (local === envCruise) {
      endRank = cruiseEndRank;
      endInitial = cruiseEndInitial;
    } else {
      stopStartAt(local);
    }
  }
  // The (fractional) rank the stop ramp steps down from, for cruise-local time `local`.
  function stopRankAt(local) {
    stopRankFor(local);
    return endRank;
  }
  var endCruiseTempo = cruiseTempoAtTime(envCruise, envCruise);

  // motionStateAtTime into a scratch record {gait, next, blend, tempo}.
  function stateInto(t, out) {
    if (envStart > 0 && t < envStart) {
      // the start ramp's state (rampMotion) for the first cruise gait and tempo
      var p0 = t / envStart;
      var r = rampTarget;
      var position = (p0 > 0 && p0 < 1 ? p0 : clamp(p0, 0, 1)) * r;
      var ri = position > 0 && position < 2147483648 ? position | 0 : mathFloor(position);
      if (ri > r) ri = r;
      var rn = ri + 1 > r ? r : ri + 1;
      var rb = position - ri;
      out.gait = ri;
      out.next = rn === ri ? -1 : rn;
      out.blend = rb;
      var rsb = rb > 0 && rb < 1 ? rb * rb * (THREE - TWO * rb) : smoothstep01(rb);
      var rsp = p0 > 0 && p0 < 1 ? p0 * p0 * (THREE - TWO * p0) : smoothstep01(p0);
      out.tempo = (DT[ri] + (DT[rn] - DT[ri]) * rsb) * (rampCruiseTempo / DT[r]) * (0.45 + 0.55 * rsp);
      return out;
    }
    var local = t - envStart;
    if (!(local > 0 && local < envCruise)) local = local >= envCruise && cruiseOpen ? envCruise : local <= 0 && cruiseOpen ? 0 : clamp(local, 0, envCruise);
    if (envStop > 0 && t >= cruiseEnd) {
      var pp = 1 - (t - envStart - envCruise) / envStop;
      if (!(pp > 0 && pp < 1)) pp = clamp(pp, 0, 1);
      // stopRankFor(local) without the call for the usual local time, the cruise's end
      var rank = cruiseEndRank, initial = cruiseEndInitial;
      if (local !== envCruise) {
        stopStartAt(local);
        rank = endRank;
        initial = endInitial;
      }
      var pos = rank * pp;
      var i = pos > 0 && pos < 2147483648 ? pos | 0 : mathFloor(pos);
      var nx = i + 1 > 3 ? 3 : i + 1;
      var blend = pos - i;
      var sb = blend > 0 && blend < 1 ? blend * blend * (THREE - TWO * blend) : smoothstep01(blend);
      var natural = DT[i] + (DT[nx] - DT[i]) * sb;
      out.gait = i;
      out.next = blend > 0 ? nx : -1;
      out.blend = blend;
      var sp = pp > 0 && pp < 1 ? pp * pp * (THREE - TWO * pp) : smoothstep01(pp);
      out.tempo = (natural / initial) * endCruiseTempo * (0.45 + 0.55 * sp);
      return out;
    }
    // cruiseGaitInto(local, envCruise, out), then gaitDefaultTempoAtTime and cruiseTempoAtTime over that
    // state, written out
    var natural;
    if (gsLen === 1) {
      out.gait = gs[0];
      out.next = -1;
      out.blend = 0;
      natural = setTempo;
    } else if (local <= cruiseFirst) {
      var g0 = gs[0];
      out.gait = g0;
      out.next = gs[1];
      out.blend = 0;
      natural = DT[g0] * tempoScale; // the blend is 0, and the default tempi are whole numbers
    } else {
      var raw = (local - cruiseFirst) / transLength;
      var k = raw > 0 && raw < 2147483648 ? raw | 0 : mathFloor(raw);
      var lastK = gsLen - 1;
      if (k > lastK) k = lastK;
      var fraction = raw - k;
      var cb = k >= lastK ? 0 : fraction > 0 && fraction < 1 ? fraction : clamp(fraction, 0, 1);
      var cg = gs[k], cn = gs[k + 1 > lastK ? lastK : k + 1];
      out.blend = cb;
      out.gait = cg;
      out.next = cn;
      if (cn === cg) natural = DT[cg] * tempoScale;
      else {
        cb = cb > 0 && cb < 1 ? cb * cb * (THREE - TWO * cb) : smoothstep01(cb);
        natural = (DT[cg] + (DT[cn] - DT[cg]) * cb) * tempoScale;
      }
    }
    // tempoChangeOf(natural, local, envCruise) written out
    var a = 1;
    if (cruiseHalf !== 0) {
      a = (local - (cruiseCentre - cruiseHalf)) / (2 * cruiseHalf);
      if (!(a > 0 && a < 1)) a = clamp(a, 0, 1);
    }
    out.tempo = natural * (1 + tempoChange * a * a * (3 - 2 * a));
    return out;
  }
  // stateInto(t, ...).tempo alone where the cruise's gait and blend are settled (one gait, before the first
  // transition or after the last): the natural tempo is then one of three numbers, and so is the velocity's
  // reference (left in settledReference), so only the change is computed. NaN elsewhere, and for times
  // whose tempo is NaN: the caller then takes the whole state, which gives the same NaN.
  var naturalFirst = DT[gs[0]] * tempoScale, naturalLast = DT[gs[gsLen - 1]] * tempoScale;
  // contactVelocity's reference for a settled state: its blend is 0, so the eased blend is 0 too
  var refSingle = DT[gs[0]] + (DT[gs[0]] - DT[gs[0]]) * 0;
  var refFirst = gsLen > 1 ? DT[gs[0]] + (DT[gs[1]] - DT[gs[0]]) * 0 : 0;
  var refLast = DT[gs[gsLen - 1]] + (DT[gs[gsLen - 1]] - DT[gs[gsLen - 1]]) * 0;
  var settledReference = 0;
  function settledTempoAt(t) {
    if ((envStart > 0 && t < envStart) || (envStop > 0 && t >= cruiseEnd)) return NaN;
    var local = t - envStart;
    if (!(local > 0 && local < envCruise)) local = local >= envCruise && cruiseOpen ? envCruise : local <= 0 && cruiseOpen ? 0 : clamp(local, 0, envCruise);
    var natural;
    if (gsLen === 1) {
      natural = setTempo;
      settledReference = refSingle;
    } else if (local <= cruiseFirst) {
      natural = naturalFirst;
      settledReference = refFirst;
    } else if ((local - cruiseFirst) / transLength >= gsLen - 1) { // the last gait reached
      natural = naturalLast;
      settledReference = refLast;
    } else {
      return NaN;
    }
    var a = 1;
    if (cruiseHalf !== 0) {
      a = (local - (cruiseCentre - cruiseHalf)) / (2 * cruiseHalf);
      if (!(a > 0 && a < 1)) a = clamp(a, 0, 1);
    }
    return natural * (1 + tempoChange * a * a * (3 - 2 * a));
  }
  var tempoState = { gait: 0, next: -1, blend: 0, tempo: 0 };
  function tempoAt(t) {
    var tempo = settledTempoAt(t);
    return tempo === tempo ? tempo : stateInto(t, tempoState).tempo;
  }
  // The natural tempo at every time of a range [a, b] blendConstantOver holds for, for callers that write the
  // settled tempo out (with the change's terms exported below).
  function constantNaturalOver(b) {
    if (gsLen === 1) return setTempo;
    var lb = b - envStart;
    if (!(lb > 0 && lb < envCruise)) lb = clamp(lb, 0, envCruise);
    return lb <= cruiseFirst ? naturalFirst : naturalLast;
  }
  // True when gait, next and blend are the same at every time in [a, b]: inside the cruise and before the
  // first transition, or after the last one.
  function blendConstantOver(a, b) {
    if (envStart > 0 && a < envStart) return false;
    if (envStop > 0 && b >= cruiseEnd) return false;
    if (gsLen === 1) return true;
    var first = mathMin(transFirstBase, envCruise);
    var la = a - envStart, lb = b - envStart;
    if (!(la > 0 && la < envCruise)) la = clamp(la, 0, envCruise);
    if (!(lb > 0 && lb < envCruise)) lb = clamp(lb, 0, envCruise);
    if (lb <= first) return true;
    return la > first && mathFloor((la - first) / transLength) >= gsLen - 1;
  }
  // True when [a, b] (a <= b) lies inside a start ramp whose cruise begins in walk: the ramp then stays in
  // walk with no blend, so gait, next and blend are the same at every time in [a, b]; its tempo is not.
  function rampBlendConstantOver(a, b) {
    return envStart > 0 && rampTarget === 0 && b < envStart && a === a;
  }
  // True when the cruise's tempo change is flat over [a, b] (none, or not yet begun, or over, at both ends):
  // where blendConstantOver(a, b) holds too, the whole motion state, the tempo included, is the same at
  // every time in [a, b].
  function tempoFlatOver(a, b) {
    if (tempoChange === 0 || cruiseHalf === 0) return true;
    var la = a - envStart, lb = b - envStart;
    if (!(la > 0 && la < envCruise)) la = clamp(la, 0, envCruise);
    if (!(lb > 0 && lb < envCruise)) lb = clamp(lb, 0, envCruise);
    var fa = (la - (cruiseCentre - cruiseHalf)) / (2 * cruiseHalf);
    var fb = (lb - (cruiseCentre - cruiseHalf)) / (2 * cruiseHalf);
    return (fa <= 0 && fb <= 0) || (fa >= 1 && fb >= 1);
  }

  // Expression of a moment into a scratch record: naturalness, gain, transient, body, saddle. Without a foot
  // the hind values apply.
  function motionExpressionInto(t, foot, out) {
    var front = foot === "LF" || foot === "RF";
    var pp, push;
    if (envStart > 0 && t < envStart) {
      pp = t / envStart;
      pp = pp > 0 && pp < 1 ? pp * pp * (THREE - TWO * pp) : smoothstep01(pp);
      push = mathSin(Math.PI * pp);
      out.naturalness = 0.22 + 0.78 * pp;
      out.gain = 0.8 + 0.2 * pp + (front ? 0.02 : 0.1) * push;
      out.transient = 0.86 + 0.14 * pp;
      out.body = 0.92 + 0.08 * pp + (front ? 0 : 0.08) * push;
      out.saddle = 0.58 + 0.42 * pp;
      return out;
    }
    if (envStop > 0 && t >= cruiseEnd) {
      pp = (t - envStart - envCruise) / envStop;
      pp = pp > 0 && pp < 1 ? pp * pp * (THREE - TWO * pp) : smoothstep01(pp);
      push = mathSin(Math.PI * pp);
      out.naturalness = 1 - 0.82 * pp;
      out.gain = 1 - 0.24 * pp + (front ? 0.14 : 0.04) * push;
      out.transient = 1 - 0.22 * pp + (front ? 0.08 : 0) * push;
      out.body = 1 - 0.08 * pp + (front ? 0.16 : 0.04) * push;
      out.saddle = 1 - 0.62 * pp;
      return out;
    }
    out.naturalness = 1;
    out.gain = 1;
    out.transient = 1;
    out.body = 1;
    out.saddle = 1;
    return out;
  }
  // The gain member alone, as motionExpressionInto computes it.
  function motionGainAt(t, foot) {
    var front = foot === "LF" || foot === "RF";
    var pp;
    if (envStart > 0 && t < envStart) {
      pp = t / envStart;
      pp = pp > 0 && pp < 1 ? pp * pp * (THREE - TWO * pp) : smoothstep01(pp);
      return 0.8 + 0.2 * pp + (front ? 0.02 : 0.1) * mathSin(Math.PI * pp);
    }
    if (envStop > 0 && t >= cruiseEnd) {
      pp = (t - envStart - envCruise) / envStop;
      pp = pp > 0 && pp < 1 ? pp * pp * (THREE - TWO * pp) : smoothstep01(pp);
      return 1 - 0.24 * pp + (front ? 0.14 : 0.04) * mathSin(Math.PI * pp);
    }
    return 1;
  }
  function naturalnessAt(t) {
    var x;
    if (envStart > 0 && t < envStart) {
      x = t / envStart;
      return 0.22 + 0.78 * (x > 0 && x < 1 ? x * x * (THREE - TWO * x) : smoothstep01(x));
    }
    if (envStop > 0 && t >= cruiseEnd) {
      x = (t - envStart - envCruise) / envStop;
      return 1 - 0.82 * (x > 0 && x < 1 ? x * x * (THREE - TWO * x) : smoothstep01(x));
    }
    return 1;
  }

  // One clock per cycle: the tempo integrated from phase 0 at `start` to phase 1. The caller uses a clock
  // only until it asks for the next, so one record and its two lists serve every cycle: `last` is the index
  // of the final recorded pair (the lists may hold stale pairs beyond it).
  var clockTs = [], clockPs = [];
  var clockRecord = { start: 0, end: 0, duration: 0, ts: clockTs, ps: clockPs, c0: 0, cEnd: 0, last: 0 };
  // The tempo at the end of the previous clock, which is usually where the next one starts.
  var lastEndT = NaN, lastEndTempo = 0, lastDuration = 0;
  var flatFrom = NaN, flatTo = NaN; // a stretch over which the whole motion state is the same
  // Whether the cruise's tempo has such stretches at all: not when its change spans the whole cruise.
  var flatStretches = tempoChange === 0 || cruiseHalf === 0 || cruiseHalf < cruiseCentre;
  function motionCycleClock(start, drift, speed, stride) {
    var denom = 60 * stride * mathMax(0.1, drift);
    // cadence(t) = (max(0.001, tempoAtTime(t)) * speed) / denom, written out at each use
    var ts = clockTs, ps = clockPs;
    ts[0] = start;
    ps[0] = 0;
    var n = 1;
    var t = start, phase = 0;
    var tempo = start === lastEndT && start !== 0 ? lastEndTempo : tempoAt(start);
    var cNow = ((tempo > 0.001 ? tempo : mathMax(0.001, tempo)) * speed) / denom;
    var c0 = cNow;
    // Where the whole motion state, the tempo included, is the same, the steps take the start's cadence
    // without evaluating the tempo. Such a stretch, once found (over 32 cycles of the last length from a
    // start), serves every clock that starts inside it.
    var flatUntil = -Infinity;
    if (start >= flatFrom && start <= flatTo) {
      flatUntil = flatTo;
    } else if (flatStretches && lastDuration > 0) {
      var span = start + 32 * lastDuration;
      if (blendConstantOver(start, span) && tempoFlatOver(start, span)) {
        flatFrom = start;
        flatTo = flatUntil = span;
      }
    }
    var steps = 0;
    while (phase < 1) {
      if (steps >= 100000) throw new Error("Motion clock exceeds safety limit");
      var tNext = t + 0.01;
      var cNext = cNow; // c0 while every step so far lies where the state is flat
      if (!(tNext <= flatUntil)) {
        tempo = settledTempoAt(tNext); // tempoAt(tNext) without the further call
        if (!(tempo === tempo)) tempo = stateInto(tNext, tempoState).tempo;
        cNext = ((tempo > 0.001 ? tempo : mathMax(0.001, tempo)) * speed) / denom;
      }
      var delta = ((cNow + cNext) * 0.5) * 0.01;
      if (phase + delta >= 1) {
        t += (0.01 * (1 - phase)) / delta;
        phase = 1;
      } else {
        t = tNext;
        phase += delta;
        cNow = cNext;
      }
      ts[n] = t;
      ps[n] = phase;
      n++;
      steps++;
    }
    tempo = settledTempoAt(t);
    if (!(tempo === tempo)) tempo = stateInto(t, tempoState).tempo;
    lastEndT = t;
    lastEndTempo = tempo;
    lastDuration = t - start;
    var clock = clockRecord;
    clock.start = start;
    clock.end = t;
    clock.duration = t - start;
    clock.c0 = c0;
    clock.cEnd = ((tempo > 0.001 ? tempo : mathMax(0.001, tempo)) * speed) / denom;
    clock.last = n - 1;
    return clock;
  }

  // Contact kinematics: the velocity at a moment; load and support follow from it.
  var kinScratch = { gait: 0, next: -1, blend: 0, tempo: 0 };
  // The clamps and smoothstep01 here are called only outside their open ranges and bounds, where they
  // return the value itself (smoothstep01 the cubic of it).
  function contactVelocity(t) {
    var v;
    var tempo = settledTempoAt(t);
    if (tempo === tempo) {
      v = (tempo / settledReference) * setSpeed / 100;
      return v > 0.15 && v < 4 ? v : v >= 4 ? 4 : v <= 0.15 ? 0.15 : clamp(v, 0.15, 4);
    }
    var s = stateInto(t, kinScratch);
    var nx = s.next >= 0 ? s.next : s.gait;
    var b = s.blend;
    var reference = DT[s.gait] + (DT[nx] - DT[s.gait]) * (b > 0 && b < 1 ? b * b * (THREE - TWO * b) : b <= 0 ? 0 : smoothstep01(b));
    v = (s.tempo / reference) * setSpeed / 100;
    return v > 0.15 && v < 4 ? v : v >= 4 ? 4 : v <= 0.15 ? 0.15 : clamp(v, 0.15, 4);
  }
  function kinematicLoad(velocity) {
    var v = mathPow(velocity, 0.2);
    return v > 0.78 && v < 1.32 ? v : clamp(v, 0.78, 1.32);
  }
  function kinematicSupport(velocity) {
    var v = mathPow(velocity, -0.12);
    return v > 0.84 && v < 1.16 ? v : clamp(v, 0.84, 1.16);
  }

  return {
    envStart: envStart,
    envCruise: envCruise,
    envStop: envStop,
    cruiseEnd: cruiseEnd,
    rampTarget: rampTarget,
    cruiseEndRank: cruiseEndRank,
    cruiseGaitInto: cruiseGaitInto,
    stopRankAt: stopRankAt,
    stateInto: stateInto,
    tempoAt: tempoAt,
    constantNaturalOver: constantNaturalOver,
    cruiseOpen: cruiseOpen,
    tempoChange: tempoChange,
    cruiseHalf: cruiseHalf,
    changeFrom: cruiseCentre - cruiseHalf,
    changeSpan: 2 * cruiseHalf,
    blendConstantOver: blendConstantOver,
    rampBlendConstantOver: rampBlendConstantOver,
    tempoFlatOver: tempoFlatOver,
    motionExpressionInto: motionExpressionInto,
    motionGainAt: motionGainAt,
    naturalnessAt: naturalnessAt,
    motionCycleClock: motionCycleClock,
    contactVelocity: contactVelocity,
    kinematicLoad: kinematicLoad,
    kinematicSupport: kinematicSupport
  };
}
