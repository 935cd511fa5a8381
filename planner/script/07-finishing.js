// Finishing passes: continues buildSchedule() and the body of plan() begun in 01-helpers.js and closes
// both; before plan()'s end come the pure helpers that only these passes use.
    if (setJitter === 100 && cycles.length >= 2) calibrateHumanization(cycles, hits, saddle);

    for (i = 0; i < hits.length; i++) {
      var h = hits[i];
      var cyc = cycles[h.beat];
      var variation = cyc ? cyc.nominalDuration / cyc.duration : 1;
      var velocity = clamp(contactVelocity(h.time) * variation, 0.15, 4);
      h.stanceDuration *= clamp(Math.pow(velocity, -0.12), 0.84, 1.16) / h.supportFactor;
      h.gain *= clamp(Math.pow(velocity, 0.2), 0.78, 1.32);
      h.transient *= clamp(Math.pow(velocity, 0.15), 0.8, 1.25);
      h.body *= clamp(Math.pow(velocity, 0.1), 0.88, 1.15);
    }

    sortByTime(hits);

    if (envStart > 0 || envStop > 0) {
      var expression = { naturalness: 1, gain: 1, transient: 1, body: 1, saddle: 1 };
      var lastContact = 0;
      for (i = 0; i < hits.length; i++) lastContact = Math.max(lastContact, hits[i].time);
      var end = envStop > 0 ? lastContact + 0.18 : cursor;
      for (i = 0; i < hits.length; i++) {
        h = hits[i];
        var x = motionExpressionInto(h.time, h.foot, expression);
        h.gain *= x.gain;
        h.transient *= x.transient;
        h.body *= x.body;
        if (h.terminalContact) h.stanceDuration = Math.max(0.18, end - h.time + 0.1);
      }
      if (envStop > 0) {
        var keptSaddle = [];
        for (i = 0; i < saddle.length; i++) if (saddle[i].time < lastContact) keptSaddle.push(saddle[i]);
        saddle = keptSaddle;
      }
      for (i = 0; i < saddle.length; i++)
        saddle[i].gain *= motionExpressionInto(saddle[i].time, undefined, expression).saddle;
      addSettlingMovement();
      cursor = end;
    }

    var earliest = 0;
    for (i = 0; i < hits.length; i++) earliest = Math.min(earliest, hits[i].time);
    for (i = 0; i < saddle.length; i++) earliest = Math.min(earliest, saddle[i].time);
    var offset = -earliest;
    if (offset > 0) {
      for (i = 0; i < hits.length; i++) hits[i].time += offset;
      for (i = 0; i < saddle.length; i++) saddle[i].time += offset;
    }

    duration = cursor + offset;
    for (i = 0; i < hits.length; i++) duration = Math.max(duration, hits[i].time + 0.001);
    for (i = 0; i < saddle.length; i++) duration = Math.max(duration, saddle[i].time + 0.001);

    if (loopMode) {
      duration = cursor;
      for (i = 0; i < hits.length; i++) hits[i].time = wrapTime(hits[i].time - offset, cursor);
      for (i = 0; i < saddle.length; i++) saddle[i].time = wrapTime(saddle[i].time - offset, cursor);
    }

    sortByTime(hits);
    sortByTime(saddle);

    finalizeSupport();
    saddle = alignSaddleToSupport(hits, saddle, loopMode, duration);

    var clean = isCleanAudio();
    if (!clean) {
      for (i = 0; i < hits.length; i++) {
        h = hits[i];
        var si = h.sampleIndex;
        h.transient *= 1 - 0.55 * fBright[si];
        h.body *= 1 - 0.45 * fLow[si];
        h.rate = 1 + (h.rate - 1) * (0.7 - 0.3 * fRustle[si]);
        h.filterFreq = Math.max(h.filterFreq, 10500 + 7500 * fRustle[si]);
        h.preserveTexture = fRustle[si];
      }
      applyCloseImpactMix(hits);
    } else {
      for (i = 0; i < hits.length; i++) {
        h = hits[i];
        h.clean = true;
        h.gain = energy;
        h.rate = 1;
        h.pan = FOOT_PROFILES[h.foot].pan * panStrength;
        h.transient = 0;
        h.body = 0;
      }
    }
    return { hits: hits, saddle: saddle, duration: duration };
  }

  function finalizeSupport() {
    var lastByFoot = [null, null, null, null];
    for (var i = 0; i < hits.length; i++) {
      var h = hits[i];
      var fi = footIndex(h.foot);
      var prev = lastByFoot[fi];
      if (prev !== null) prev.stanceDuration = Math.min(prev.stanceDuration, 0.9 * (h.time - prev.time));
      lastByFoot[fi] = h;
    }
  }

  // Saddle layer: aligning the saddle events to the support of the hoof contacts.
  // The nearest contact to t in a time-sorted list; on equal distances the earlier one, as a scan from the
  // first contact that only moves on to a strictly closer one would find.
  function nearestContact(contacts, t) {
    var lo = 0, hi = contacts.length; // first index with time >= t
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (contacts[mid].time < t) lo = mid + 1;
      else hi = mid;
    }
    return nearestAround(contacts, t, lo);
  }
  // nearestContact given lo, the first index with time >= t.
  function nearestAround(contacts, t, lo) {
    if (lo === 0) return 0;
    var left = lo - 1;
    var dLeft = Math.abs(contacts[left].time - t);
    if (lo < contacts.length && Math.abs(contacts[lo].time - t) < dLeft) return lo;
    while (left > 0 && Math.abs(contacts[left - 1].time - t) === dLeft) left--;
    return left;
  }

  // Returns the saddle events moved onto the support of their nearest contacts, the closest ones merged.
  function alignSaddleToSupport(hits, saddle, loop, period) {
    if (hits.length === 0 || saddle.length === 0) return saddle;
    var MERGE_BUCKET = 0.035;
    // Both lists are only read here, so sorted copies are needed only when they are not in order already.
    var contacts = sortedByTime(hits);
    var events = sortedByTime(saddle);
    var out = [];
    var buckets = {}; // bucket of 35 ms -> indexes into out of its non-settling events
    var nc = contacts.length;
    // Without NaN times the contacts ascend, and so does the first index at or after each event's time as
    // the events ascend: it is found by walking on from the last one instead of by bisection.
    var walk = true;
    for (var c = 0; c < nc; c++) {
      var ct = contacts[c].time;
      if (typeof ct !== "number" || ct !== ct) walk = false;
    }
    var walkFrom = 0, walkTime = -Infinity;
    for (var i = 0; i < events.length; i++) {
      var ev = events[i];
      if (ev.settling) {
        out.push(ev);
        continue;
      }
      var best, t = ev.time;
      if (walk && t >= walkTime) {
        var lo = walkFrom;
        while (lo < nc && contacts[lo].time < t) lo++;
        walkFrom = lo;
        walkTime = t;
        best = nearestAround(contacts, t, lo);
      } else {
        best = nearestContact(contacts, t);
      }
      var contact = contacts[best];
      var next = best + 1 < nc ? contacts[best + 1] : null;
      var delay = clamp(contact.stanceDuration * 0.18, 0.018, 0.12);
      var time = next ? contact.time + Math.min(delay, Math.max(0.006, 0.35 * (next.time - contact.time)))
                      : contact.time + delay;
      ev.gain *= clamp(Math.sqrt(contact.gain), 0.75, 1.2);
      if (loop) {
        time = time % period;
        if (time < 0) time += period;
        if (time >= period) time = 0;
      }
      ev.time = time;
      // The first event of `out` (in its order) closer than 35 ms; the buckets only narrow the search.
      var bucket = Math.floor(time / MERGE_BUCKET);
      var first = -1;
      for (var nb = bucket - 2; nb <= bucket + 2; nb++) {
        var members = buckets[nb];
        if (members === undefined) continue;
        for (var q = 0; q < members.length; q++) {
          var at = members[q];
          if ((first < 0 || at < first) && Math.abs(out[at].time - time) < 0.035) first = at;
        }
      }
      if (first < 0) {
        addToBucket(buckets, bucket, out.length);
        out.push(ev);
      } else if (ev.gain > out[first].gain) {
        var o = out[first];
        removeFromBucket(buckets, Math.floor(o.time / MERGE_BUCKET), first);
        for (var m in ev) o[m] = ev[m];
        addToBucket(buckets, bucket, first);
      }
    }
    return sortByTime(out);
  }

  function addToBucket(buckets, b, index) {
    if (buckets[b] === undefined) buckets[b] = [];
    buckets[b].push(index);
  }
  function removeFromBucket(buckets, b, index) {
    var list = buckets[b];
    list.splice(list.indexOf(index), 1);
  }

  // Finishing passes over the assembled schedule.
  function wrapTime(t, period) {
    var r = t % period;
    if (r < 0) r += period;
    if (r >= period) r = 0; // a tiny negative remainder can round up to the period itself
    return r;
  }

  function calibrateHumanization(cycles, hits, saddle) {
    var n = cycles.length;
    var controlled = false;
    for (var i = 0; i < n; i++) if (cycles[i].boundaryCycle) controlled = true;
    var raw = [], measured = [];
    var rMin = Infinity, rMax = -Infinity;
    for (i = 0; i < n; i++) {
      var r = cycles[i].duration / cycles[i].nominalDuration;
      raw.push(r);
      rMin = Math.min(rMin, r);
      rMax = Math.max(rMax, r);
      if (!controlled || !cycles[i].boundaryCycle) measured.push(i);
    }
    if (measured.length < 2 || rMax - rMin <= 1e-10) return;
    var mean = 0;
    for (i = 0; i < measured.length; i++) mean += raw[measured[i]];
    mean /= measured.length;
    function factor(idx, k) {
      return clamp(1 + (raw[idx] - mean) * k, 0.3, 1.8);
    }
    // cv(k) is evaluated some sixty times over every measured cycle: the deviations from the mean are taken
    // once, and each factor (clamped as factor() does) once per evaluation.
    var deviation = [], factors = [];
    for (i = 0; i < measured.length; i++) {
      deviation.push(raw[measured[i]] - mean);
      factors.push(0);
    }
    function cv(k) {
      var count = measured.length;
      var m = 0;
      for (var q = 0; q < count; q++) {
        var f = 1 + deviation[q] * k;
        f = f < 0.3 ? 0.3 : f > 1.8 ? 1.8 : f;
        factors[q] = f;
        m += f;
      }
      m /= count;
      var v = 0;
      for (q = 0; q < count; q++) {
        var d = factors[q] - m;
        v += d * d;
      }
      v /= count;
      return Math.sqrt(v) / m;
    }
    var lo = 0, hi = 1;
    while (cv(hi) < 0.4 && hi < 1e6) hi *= 2;
    for (var step = 0; step < 40; step++) {
      var mid = (lo + hi) / 2;
      if (cv(mid) < 0.4) lo = mid;
      else hi = mid;
    }
    var k = (lo + hi) / 2;
    var totalLength = 0, boundaryLength = 0, measuredNominal = 0;
    var isMeasured = [];
    for (i = 0; i < n; i++) isMeasured.push(false);
    for (i = 0; i < measured.length; i++) isMeasured[measured[i]] = true;
    for (i = 0; i < n; i++) {
      totalLength += cycles[i].duration;
      if (!isMeasured[i]) boundaryLength += cycles[i].duration;
      else measuredNominal += cycles[i].nominalDuration * factor(i, k);
    }
    var scale = (totalLength - boundaryLength) / measuredNominal;
    var oldStart = [], newStart = [], ratio = [];
    var at = cycles[0].start;
    for (i = 0; i < n; i++) {
      var c = cycles[i];
      var length = isMeasured[i] ? c.nominalDuration * factor(i, k) * scale : c.duration;
      oldStart.push(c.start);
      newStart.push(at);
      ratio.push(length / c.duration);
      c.start = at;
      c.duration = length;
      at += length;
    }
    for (i = 0; i < hits.length; i++) {
      var h = hits[i], b = h.beat;
      if (b >= 0 && b < n) {
        h.time = newStart[b] + (h.time - oldStart[b]) * ratio[b];
        h.stanceDuration *= ratio[b];
      }
    }
    for (i = 0; i < saddle.length; i++) {
      var ev = saddle[i], cy = ev.cycle;
      if (cy >= 0 && cy < n) ev.time = newStart[cy] + (ev.time - oldStart[cy]) * ratio[cy];
    }
  }

  function applyCloseImpactMix(hits) {
    var n = hits.length;
    if (n < 2) return;
    var times = []; // the pass changes no time
    for (var k = 0; k < n; k++) times.push(hits[k].time);
    for (var i = 0; i < n; i++) {
      var h = hits[i], ti = times[i];
      var proximity = 0, nearest = Infinity, side = 0;
      var jFrom = i > 6 ? i - 6 : 0, jTo = i + 6 < n - 1 ? i + 6 : n - 1;
      for (var j = jFrom; j <= jTo; j++) {
        if (j === i) continue;
        var tj = times[j];
        var d = tj - ti;
        if (d < 0) d = -d; // Math.abs; the sign of a zero distance cannot matter below
        if (d > 0.045) continue;
        proximity += Math.exp(-d / 0.018);
        if (d < nearest) {
          nearest = d;
          side = tj < ti ? 1 : -1;
        }
      }
      if (proximity === 0) continue;
      var compensation = clamp(1 / Math.sqrt(1 + 0.72 * proximity), 0.62, 1);
      h.gain = Math.max(0.025, h.gain * compensation);
      h.transient = clamp(h.transient * (1 - 0.1 * Math.min(1, proximity)), 0, 4.5);
      if (nearest < 0.018) {
        h.filterFreq = clamp(h.filterFreq * (side === 1 ? 0.985 : 1.012), 1300, 22000);
        h.pan = clamp(h.pan + side * 0.018 * h.panStrength, -1, 1);
      }
    }
  }

  return buildSchedule();
}
