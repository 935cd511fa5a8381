// Helper curves and list helpers of the planner, pure functions of their arguments. Every stage file is
// one function declaration; the build nests them all inside the one global function plan(p)
// (cmake/EmbedText.cmake), so nothing runs when the script loads.
function helperStage() {
  "use strict";
  var Math = globalThis.Math;

  // Math.max(a, Math.min(b, v)) to the bit, signed zeros and NaN included, by comparisons: the two engine
  // calls it replaces cost more than the rest of most callers. It returns v itself when a < v < b, so the
  // per-hit and per-cycle paths test that first and call it only otherwise: the call costs more than the test.
  function clamp(v, a, b) {
    var m;
    if (v < b) m = v;
    else if (b < v) m = b;
    else if (v === b) m = v === 0 && 1 / v < 0 ? v : b;
    else m = NaN;
    if (m > a) return m;
    if (a > m) return a;
    if (m === a) return m === 0 && 1 / m > 0 ? m : a;
    return NaN;
  }
  function smooth(prev, target, amount) {
    return prev + (target - prev) * amount;
  }
  function smoothstep01(x) {
    x = clamp(x, 0, 1);
    return x * x * (3 - 2 * x);
  }
  function motionCurve(x) {
    x = clamp(x, 0, 1);
    if (x < 0.5) return 2 * x * x;
    var y = 2 - 2 * x;
    return 1 - (y * y) * 0.5;
  }

  function mirrorFoot(foot) {
    if (foot === "LF") return "RF";
    if (foot === "RF") return "LF";
    if (foot === "LH") return "RH";
    if (foot === "RH") return "LH";
    return foot;
  }

  function timbreDistance(a, b) {
    var db = a.bright - b.bright, dl = a.low - b.low, da = a.attack - b.attack, dt = a.tail - b.tail;
    return 0.35 * db * db + 0.25 * dl * dl + 0.2 * da * da + 0.2 * dt * dt;
  }

  // The time at phase ph of a cycle clock (built by the motion stage): linear beyond both ends, else
  // interpolated between the recorded neighbours (up to index clock.last) found by bisection.
  function clockTime(clock, ph) {
    if (ph <= 0) return clock.start + ph / clock.c0;
    if (ph >= 1) return clock.end + (ph - 1) / clock.cEnd;
    var ps = clock.ps, ts = clock.ts;
    var lo = 0, hi = clock.last;
    while (hi - lo > 1) {
      var mid = (lo + hi) >> 1;
      if (ps[mid] < ph) lo = mid;
      else hi = mid;
    }
    var p0 = ps[lo], p1 = ps[hi];
    return ts[lo] + ((ph - p0) / (p1 - p0)) * (ts[hi] - ts[lo]);
  }

  function byTime(a, b) {
    return a.time - b.time;
  }
  // list.sort(byTime) in place. The engine's sort is stable, and so is this insertion sort, so while every
  // time is a number other than NaN both give the one stable order; insertion costs next to nothing on the
  // nearly sorted lists the planner builds. NaN times (whose comparisons order nothing) and lists far from
  // sorted go to the engine; a list the insertion left half done still holds equal times in their first
  // order, so the engine then ends in the same order too.
  function sortByTime(list) {
    var n = list.length, i, t;
    for (i = 0; i < n; i++) {
      t = list[i].time;
      if (typeof t !== "number" || t !== t) return list.sort(byTime);
    }
    var budget = 8 * n + 64;
    var top = n > 0 ? list[0].time : 0; // the latest time of the sorted prefix, list[i - 1].time
    for (i = 1; i < n; i++) {
      var item = list[i];
      t = item.time;
      if (!(top > t)) {
        top = t; // already in place
        continue;
      }
      var j = i - 1;
      while (j >= 0 && list[j].time > t) {
        list[j + 1] = list[j];
        j--;
        if (--budget < 0) {
          list[j + 1] = item;
          return list.sort(byTime);
        }
      }
      list[j + 1] = item;
    }
    return list;
  }
  // list when its times already ascend, else a sorted copy: what list.slice().sort(byTime) holds.
  function sortedByTime(list) {
    for (var i = 1; i < list.length; i++) if (!(list[i - 1].time <= list[i].time)) return sortByTime(list.slice());
    return list;
  }

  // The engine gives every object its own chain of layouts ("shapes") unless an object with the same first
  // members is alive to share them: a record built once per hit or cycle then costs a new layout per member.
  // keepShapes(record) keeps, for the plan's life, one object for each leading run of record's members, so
  // every later record built with the members in the same order reuses the layouts. Values are not touched.
  var shapeKeepers = [];
  function keepShapes(record) {
    var keys = Object.keys(record);
    for (var n = 1; n < keys.length; n++) {
      var o = {};
      for (var k = 0; k < n; k++) o[keys[k]] = 0;
      shapeKeepers.push(o);
    }
  }

  // t wrapped into [0, period).
  function wrapTime(t, period) {
    var r = t % period;
    if (r < 0) r += period;
    if (r >= period) r = 0; // a tiny negative remainder can round up to the period itself
    return r;
  }

  return {
    clamp: clamp,
    smooth: smooth,
    smoothstep01: smoothstep01,
    motionCurve: motionCurve,
    mirrorFoot: mirrorFoot,
    timbreDistance: timbreDistance,
    clockTime: clockTime,
    sortByTime: sortByTime,
    sortedByTime: sortedByTime,
    wrapTime: wrapTime,
    keepShapes: keepShapes
  };
}
