// The planner script in parts, joined in file order into one script by the build (cmake/EmbedText.cmake).
// The script is one function declaration, plan(), whose body runs from here to 07-finishing.js, so nothing
// runs when it loads. Its pure helpers live inside it too: there they are closure variables, which a call
// reaches directly, rather than globals looked up by name on every call.
"use strict";

function plan(p) {
  "use strict";
  // The global Math as a local: every Math.x below then skips the lookup of "Math" on the global object.
  var Math = globalThis.Math;

  // Helper curves, then the pure parts of the foot tables and the sample choice.
  // Math.max(a, Math.min(b, v)) to the bit, signed zeros and NaN included, by comparisons: the two engine
  // calls it replaces cost more than the rest of most callers.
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
    return 1 - (y * y) / 2;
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
  // Motion: reading a cycle clock (the envelope, gait sequence and tempo follow in 03-motion.js).
  function clockTime(clock, ph) {
    if (ph <= 0) return clock.start + ph / clock.c0;
    if (ph >= 1) return clock.end + (ph - 1) / clock.cEnd;
    var ps = clock.ps, ts = clock.ts;
    var lo = 0, hi = ps.length - 1;
    while (hi - lo > 1) {
      var mid = (lo + hi) >> 1;
      if (ps[mid] < ph) lo = mid;
      else hi = mid;
    }
    var p0 = ps[lo], p1 = ps[hi];
    return ts[lo] + ((ph - p0) / (p1 - p0)) * (ts[hi] - ts[lo]);
  }
  // Gait cycles: beat phases, pair pans and stance lengths of one cycle.
  function beatPhases(g, sf, st, su) {
    var s, n, u, e;
    if (g === 0) {
      s = clamp(sf, 0.7, 1.45);
      var l = clamp(st, 0.7, 1.35);
      var sn = clamp((s - 0.8) / 0.65, 0, 1), ln = clamp((l - 0.8) / 0.55, 0, 1);
      return [0, clamp(0.235 - 0.012 * sn + 0.005 * ln, 0.215, 0.245),
              clamp(0.485 - 0.01 * sn + 0.004 * ln, 0.465, 0.5), clamp(0.725 - 0.006 * sn + 0.003 * ln, 0.705, 0.74)];
    }
    if (g === 1) {
      s = clamp(sf, 0.65, 1.55);
      n = clamp((s - 0.8) / 0.7, 0, 1);
      return [0, clamp(0.49 - 0.012 * n, 0.465, 0.5)];
    }
    s = clamp(sf, 0.55, 1.8);
    n = clamp((s - 0.7) / 0.9, 0, 1);
    u = clamp(su, 0, 0.8);
    if (g === 2) {
      e = clamp(0.36 - 0.055 * n - 0.055 * u, 0.27, 0.38);
      return [0, clamp(e * (0.49 - 0.035 * n), 0.125, 0.19), e];
    }
    var ns = clamp(Math.max(u, 0.18) + 0.14 * n, 0.18, 0.44);
    return [0, clamp(0.16 * (1 - 0.2 * n) * (1 - 0.18 * u), 0.1, 0.18),
            clamp(0.32 * (1 - 0.22 * n) * (1 - 0.22 * u), 0.2, 0.36), clamp(0.68 + 0.12 * ns + 0.04 * n, 0.64, 0.78)];
  }

  function trotPairPan(b, pan) {
    return b === 0 ? clamp(-0.1 * pan, -0.1, 0.1) : clamp(0.1 * pan, -0.1, 0.1);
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
    for (i = 1; i < n; i++) {
      var item = list[i];
      t = item.time;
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

  function attachStance(events, g, D, opts) {
    var sorted = sortedByTime(events);
    var sp = clamp((opts.speedFactor - 0.7) / 1.1, 0, 1);
    var req = clamp(opts.suspensionPct, 0, 0.8);
    var flight = 0;
    if (g === 1) flight = 0.08 + 0.1 * sp;
    else if (g === 2) flight = Math.min(0.4, 0.12 + 0.08 * sp + 0.2 * req);
    else if (g === 3) flight = Math.min(0.4, 0.16 + 0.08 * sp + 0.2 * req);
    var n = sorted.length;
    function tk(k) {
      return sorted[k % n].time + Math.floor(k / n) * D;
    }
    for (var i = 0; i < n; i++) {
      var lift;
      if (g === 0) {
        lift = tk(i + 2) + 0.35 * (tk(i + 3) - tk(i + 2));
      } else if (g === 1) {
        var next = i < 2 ? tk(2) : tk(4);
        lift = next - (flight * D) / 2;
      } else {
        var flightStart = Math.max(tk(3) + 0.06 * D, tk(4) - flight * D);
        lift = i === 3 ? flightStart : Math.min(flightStart, tk(i + 1) + 0.12 * D);
      }
      sorted[i].stanceDuration = clamp(lift - sorted[i].time, 0.025 * D, 0.9 * D);
    }
  }
