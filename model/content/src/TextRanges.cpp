/*
 * Works out where a range's ends land by comparing them with the removed piece. The branches are
 * tested in order, so a later one relies on the earlier ones having failed; a dropped span returns
 * its old numbers.
 */
#include "TextRanges.h"

namespace Zent {

RangeAfterRemoval SpanAfterRemoval(int start, int end, int p, int q, bool wholeTextAlone) {
  const int n = q - p;
  int s = start;
  int t = end;
  if (p <= s && t <= q) {
    if ((s == p && t == q) || (wholeTextAlone && s == 0)) return {true, p, p};
    return {false, s, t};
  }
  if (s < p && t <= p) {
    // before the removed piece: unchanged
  } else if (s >= q && t > q) {
    s -= n;
    t -= n;
  } else if (s <= p && t >= q) {
    t -= n;
  } else if (s < p && p < t && t < q) {
    t = p;
  } else if (p < s && s <= q && q < t) {
    // Removing [3, 6) from [5, 9) takes unit 5 and moves the rest back by 3, giving [3, 6).
    s = p;
    t -= n;
  }
  return {true, s, t};
}

RangeAfterRemoval ParagraphAfterRemoval(int start, int end, int a, int b) {
  const int d = b - a;
  int s = start;
  int t = end;
  bool keep = true;
  if (t <= a) {
    // before the joined paragraphs: unchanged
  } else if (s <= a) {
    if (t > b) {
      t -= d;
    } else if (s < a) {
      t = a;
    } else {
      keep = false;
    }
  } else if (s < b) {
    if (t > b) {
      // Joining 1..3 turns the range 2..5 into 1..3: paragraph 2 is now part of 1, and 5 moves
      // back by 2.
      s = a;
      t -= d;
    } else {
      keep = false;
    }
  } else {
    s -= d;
    t -= d;
  }
  if (keep && s == 0 && t == 0) keep = false;
  return {keep, s, t};
}

}  // namespace Zent
