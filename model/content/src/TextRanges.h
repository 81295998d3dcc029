// Where the text box's span and paragraph ranges go when a piece of its text is
// removed. Pure functions of the numbers; any thread may call them.
#pragma once

namespace Zent {

// A range after a removal: keep false when the range goes with the removed text.
struct RangeAfterRemoval {
  bool keep;
  int start;
  int end;
};

// A span [start, end) in units when the units [p, q) are removed. A span lying
// wholly inside the removed piece goes with it, unless it covers exactly that piece
// or is the only one of its type that follows the whole text (wholeTextAlone):
// those stay, empty, at p.
RangeAfterRemoval SpanAfterRemoval(int start, int end, int p, int q, bool wholeTextAlone);

// A paragraph range [start, end] of paragraph numbers when the line breaks
// between paragraph a and paragraph b are removed (a <= b; the paragraphs a..b
// become paragraph a). A range left as 0..0 goes.
RangeAfterRemoval ParagraphAfterRemoval(int start, int end, int a, int b);

}  // namespace Zent
