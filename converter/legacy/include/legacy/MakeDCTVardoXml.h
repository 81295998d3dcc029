// Model of the main part of a legacy note ("vardo/vardo.xml"): its pages, each
// with its objects and its own lines of text.
//
// The element handlers fill the model through three kinds of operation: clear
// a current record (Init...), put an attribute into it (InputDCTinfo), append
// a copy of it to its list (PushBack...). The document builder reads the
// finished page list. Text is 8-bit, as it stands in the part. A fixed text
// field of n bytes keeps a value only when it is shorter than n bytes; a
// longer value leaves the field as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Zent {

class MakeDCTVardoXmlImpl;

class MakeDCTVardoXml {
 public:
  // A run of text. A paragraph end has length -1 and the text "\n".
  struct r {
    char bulletText[8];  // text of "vd:bulletText", or the value of any of its attributes
    int length;          // byte length of the text as it stands in the file
    std::string text;    // text of "vd:t", '<' '>' '&' '"' references decoded
    char breakType[16];  // "vd:type" on "vd:br"
    int rStyle;          // "vd:rStyle" on "vd:r": index into the run styles
  };

  // A line of text: its runs and three numbers the builder does not use.
  struct l {
    std::vector<r> runs;
    int sStyle;    // the number from the sixth character of "vd:sStyle"
    int pStyle;    // the number from the fifth character of "vd:pStyle"
    int bulletID;  // "vd:bulletID"
  };

  // The VML part of an object. Positions of the style box are in points.
  struct shape {
    char shapetypeId[64];   // "id" on "v:shapetype"
    char linestyle[16];     // on "v:stroke"
    char endarrow[8];       // on "v:stroke"
    char startarrow[8];     // on "v:stroke"
    char imageId[16];       // "r:id" on "v:imagedata", a main-part relationship id
    char opacity[16];       // on "v:fill"
    std::vector<l> lines;   // the object's text
    char textboxStyle[16];  // "style" of "v:textbox" after its first ':'
    int insetPresent;       // 1 once "inset" of "v:textbox" was seen
    int inset[4];           // left, top, right, bottom (missing numbers are 0)
    char id[64];            // "id" on "v:shape", "v:roundrect" or "v:oval"
    char type[64];          // "type" on the same, e.g. "#_x0000_t75"
    int left;               // from the "style" of the same elements
    int top;                // never read from the file: always 0
    int marginLeft;
    int marginTop;
    int width;
    int height;
    uint8_t flipX;
    uint8_t flipY;
    int rotation;  // degrees
    char stroked[8];
    char strokecolor[32];  // short '#' forms padded to 7 characters
    int strokeweight;      // twips
    char filled[4];
    char fillcolor[16];  // short '#' forms padded to 7 characters
  };

  // An object of a page: its VML part and four numbers of "vd:VardoObj".
  struct VardoObj {
    shape mshape;
    int type;             // "vd:type"
    int insertimagetype;  // 1 background picture, 2 foreground picture
    int hyperlink;        // index into the field list
    int videoID;
  };

  struct Page {
    int masterPgFlag;  // 1 when "vd:masterPgFlag" of "vd:pagePr" is a non-zero number
    int masterPgNum;   // 1-based number of the master page
    int width;         // twips, "vd:w" of "vd:pgSz"
    int height;        // twips, "vd:h" of "vd:pgSz"
    int marginTop;     // twips, "vd:pgMar"
    int marginRight;
    int marginBottom;
    int marginLeft;
    char Video[1024];        // "vd:val" of "vd:Video"
    char voiceRecordId[16];  // "r:id" of "vd:vardoRecord"
    char strokeFileId[16];   // "r:id" of "vd:DrawHistory"
    int tagCount;            // "vd:num" of "vd:vardoTag"
    std::string tagList;     // "vd:val" of "vd:vardoTag": tags separated by commas
    std::vector<VardoObj> objects;
    std::vector<l> lines;  // the page's own (main) text
  };

  // Builder states, set by the Init and PushBack operations.
  enum State { kStateNone = 0, kStatePage = 1, kStateObject = 2, kStatePageLine = 3 };

  MakeDCTVardoXml();
  ~MakeDCTVardoXml();
  MakeDCTVardoXml(const MakeDCTVardoXml&) = delete;
  MakeDCTVardoXml& operator=(const MakeDCTVardoXml&) = delete;

  // Resets the builder state and the page index; records already collected
  // are kept. Always true.
  bool Create();
  // Frees every list and record.
  void Destroy();

  // Clears the current page and opens it (state 1).
  void InitPage();
  // Clears the current object (state 2).
  void InitVardoObj();
  // Clears the current line; state 3 unless an object is being filled.
  void InitL();
  // Clears the current run.
  void InitR();
  // Turns the current run into a paragraph end.
  void SetParaend();
  // Keeps the value when the element and attribute are known in the current
  // state; ignores everything else.
  void InputDCTinfo(const char* element, const char* attribute, const char* value);
  // Appends the current page and closes it.
  void PushBackPage();
  // Appends the current object to the open page, else to the page appended
  // last (dropped when there is none). The state becomes 1 while a page is
  // open (its own elements may follow its objects), else 0.
  void PushBackVardoObj();
  // In state 2 appends the current line to the current object's lines; in
  // state 3 to the open page, else the page appended last, and the state
  // becomes 1 while a page is open, else 0. In other states the line is
  // dropped.
  void PushBackL();
  // Appends the current run to the current line.
  void PushBackR();
  void IncreasePageIndex();

  const std::vector<Page>& GetPages() const;
  int GetPageIndex() const;
  int GetState() const;

 private:
  MakeDCTVardoXmlImpl* mImpl;
};

}  // namespace Zent
