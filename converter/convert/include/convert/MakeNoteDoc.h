// MakeNoteDoc: builds an engine NoteDoc from the model of a legacy note's parts.
//
// Create sizes the pages from the first legacy page (PageFit.h), constructs the
// note with the work directory as its application directory, appends one page
// per legacy page and fills each before the next: its main text as a text box,
// its objects by their legacy type (pictures, linked maps, videos, containers,
// text boxes, read-only guide texts, shapes), its background (from the page,
// else from its master page), its tags, strokes and foreground picture. Then the
// voice memos are attached and the note's extra data is set.
//
// Nothing here ends the build: an object that cannot be made, placed, resolved
// or appended is left out, or left without the failing property. When the note
// cannot be constructed (before engine start-up, or a page side the engine
// refuses), the note stays unconstructed and the driver's save fails.
//
// Relationship targets are resolved inside the work folder only
// (legacy/RelationshipLookup.h).
//
// Handwriting strokes come from the stroke files, foreground pictures (zdib ones
// inflated) carry the box of their visible pixels, and VML shapes are drawn by
// the host through the Java shape bridge. A shape's object is appended as it is
// when the bridge renders nothing: a picture object in the shape's box, without
// picture, followed by the shape's text.
//
// The builder runs on the calling thread; it keeps no process-wide state of its
// own. One builder per conversion.
#pragma once

#include <jni.h>
#include <legacy/MakeDCTSettingsXml.h>
#include <legacy/XMLInfo.h>

#include <string>
#include <vector>

#include "convert/PageFit.h"
#include "convert/TextSpans.h"
#include <content/ModelGeometry.h>

namespace Zent {

class NoteDoc;
class PageDoc;
class ObjectBase;
class ObjectImage;
class ObjectTextBox;
class String;

// The package prefix of the host application's classes named in converted notes
// (the video object's class; the pens join it with the strokes).
extern const char kHostClassPrefix[];

class MakeNoteDoc {
 public:
  // The kinds of converted text box.
  enum TextboxType : int {
    TEXTBOX_MAIN = 1,    // the page's own text
    TEXTBOX_PLAIN = 2,   // a legacy text box without stroke and fill
    TEXTBOX_OBJECT = 3,  // a text-box object
    TEXTBOX_SHAPE = 4,   // the text of a VML shape
  };
  // The kinds of SetImageObject.
  enum ImageKind : int {
    IMAGE_PLAIN = 0,
    IMAGE_LINKED = 1,     // a picture with a hyperlink (a map when it starts with "geo")
    IMAGE_CONTAINER = 4,  // a picture in a container with a cue icon
    IMAGE_VIDEO = 6,
    IMAGE_SHAPE = 7,
  };

  // The application name the driver gives converted notes, and the template URI
  // of every converted page and note.
  static constexpr const char* kTemplateUri = "KavToVemConvertFile";

  // context: the caller's Android Context, for the shape bridge. The document
  // size starts as the target size.
  MakeNoteDoc(jobject context, int targetWidth, int targetHeight);
  // Deletes the note when the driver has not taken it.
  ~MakeNoteDoc();
  MakeNoteDoc(const MakeNoteDoc&) = delete;
  MakeNoteDoc& operator=(const MakeNoteDoc&) = delete;

  // The whole build. The note is made here (unconstructed when the legacy file
  // has no page). model stays owned by the caller and must outlive the builder.
  void Create(const char* workDir, XMLInfo* model);
  // The note; the caller owns it from now on (a second call gives null).
  NoteDoc* GetNoteDoc();
  // Nothing to free: what the builder holds goes with it.
  void Destroy();

  // The page loop and the object dispatch.
  void CheckVardoXml();
  // Constructs the note and appends count pages.
  void CreatePage(int count);

  bool SetImageObject(const char* path, int pageIndex, int objectIndex, ImageKind kind);
  void SetCommonImage(ObjectImage* object, int pageIndex, int objectIndex, const char* path);
  void SetImageBorder(ObjectImage* object, int pageIndex, int objectIndex);
  void SetVideo(ObjectImage* object, int pageIndex);
  void SetMap(ObjectImage* object, int pageIndex, int objectIndex, const char* path,
              const char* link);
  // The extra int "Type" from the legacy type.
  static void SetObjectType(ObjectBase* object, int legacyType);

  bool SetCanvasViewBackground(const char* path, int pageIndex);
  bool SetBackgroundUsingMaster(bool backgroundSet, int pageIndex);

  void SetTagInfo(int pageIndex);
  void GatherVoiceMemoInfo1(int pageIndex);
  void GatherVoiceMemoInfo2();
  void CheckSettingsXml();
  void SetVoiceMemo();
  void SetNoteDocExtraData();

  // The page's strokes, its foreground picture and a shape's picture
  // (drawings/LegacyStrokes.h, ForegroundImage.h, ShapeStep.h).
  void SetDrawingData(int pageIndex);
  void SetForegoundImage(bool hasForeground, int pageIndex, int objectIndex);
  void SetShape(ObjectImage* object, int pageIndex, int objectIndex, RectF* rect);
  // A legacy pen size scaled by pen kind; strokes keep their legacy width.
  static float modifyPenSize(int kind, float size);

  // Text (one text box per legacy text).
  bool SetTextObject(int pageIndex, int objectIndex, TextboxType kind);
  bool SetTextPicker(int pageIndex, int objectIndex, int legacyType);
  int SetObjectTextAndStyle(ObjectTextBox* box, int pageIndex, int objectIndex, TextboxType kind);
  int GetTextAndStyle(const std::vector<MakeDCTVardoXml::l>& lines, String* text, SpanArray* spans);
  void MakeSpan(TextSpanInfo* spans, int styleIndex, int length, int capacity);
  void GetBasicTextRect(RectF* rect, int pageIndex) const;
  void SetObjectRect(ObjectTextBox* box, int pageIndex, int objectIndex, TextboxType kind);
  void SetObjectRotation(ObjectTextBox* box, int pageIndex, int objectIndex, TextboxType kind);
  void SetObjectVerticalAlign(ObjectTextBox* box, int pageIndex, int objectIndex, TextboxType kind);
  void SetObjectMargin(ObjectTextBox* box, int pageIndex, int objectIndex, TextboxType kind);
  void SetObjectBgColor(ObjectTextBox* box, int pageIndex, int objectIndex, TextboxType kind);
  void SetObjectBorder(ObjectTextBox* box, int pageIndex, int objectIndex, TextboxType kind);
  // The six settings above, in that order: what every text box takes from its legacy object.
  void SetObjectFrame(ObjectTextBox* box, int pageIndex, int objectIndex, TextboxType kind);
  static void InitSavedInfoForParagraph(RStyleState* state);
  // Paragraph styles are not applied (nothing calls this); kept for the legacy
  // vocabulary. Fills three records for paragraph paragraphIndex, at
  // paragraphs[3 * paragraphIndex]: the indent (the style's left indent), the
  // alignment ("left", "right", "center", "both" as 0 to 3) and the line spacing
  // ("fix" in pixels, "percent"), each over [0, length].
  void MakeParagraph(TextParagraphInfo* paragraphs, int paragraphIndex, int styleIndex, int length);
  void SetBasicText(bool basicText) { basicText_ = basicText; }
  bool IsBasicText() const { return basicText_; }
  void CheckMasterXml() {}

  // Geometry, in the page's pixels.
  void GetVardoObjRect(RectF* rect, int pageIndex, int objectIndex) const;
  void RectResizingPtToPx(RectF* rect) const;
  void RectResizingTwipToPx(RectF* rect) const;
  static float FloatResizingTwipToPx(int twips);
  void RectResizingForPondel(RectF* rect) const;
  static void SwapAB(float* a, float* b);

  // What the build came to (for tests and the driver's log).
  const PageFit& GetPageFit() const { return fit_; }
  int GetDocumentWidth() const { return documentWidth_; }
  int GetDocumentHeight() const { return documentHeight_; }
  bool IsBackgroundResized() const { return backgroundResize_; }

 private:
  const MakeDCTVardoXml::Page* LegacyPage(int pageIndex) const;
  const MakeDCTVardoXml::VardoObj* LegacyObject(int pageIndex, int objectIndex) const;
  PageDoc* EnginePage(int pageIndex) const;
  int TemplateInfo() const;
  SpanStyleSource SpanSource() const;
  // Appends an object made for the page; deletes it when the page refuses it.
  bool AppendToPage(PageDoc* page, ObjectBase* object);

  NoteDoc* noteDoc_ = nullptr;
  XMLInfo* info_ = nullptr;
  const std::vector<MakeDCTVardoXml::Page>* pages_ = nullptr;
  const MakeDCTStylesXml* styles_ = nullptr;
  std::vector<MakeDCTSettingsXml::VoiceMemoRid> pageVoiceMemos_;
  std::vector<MakeDCTSettingsXml::VoiceMemoRid> settingsVoiceMemos_;
  std::string appDir_;
  char path_[512] = {};
  float pageWidth_ = 0.0f;   // W
  float pageHeight_ = 0.0f;  // H
  RStyleState spanState_;
  int documentWidth_;
  int documentHeight_;
  int offsetX_ = 0;
  int offsetY_ = 0;
  bool backgroundResize_ = false;
  int backgroundWidth_ = 0;
  int backgroundHeight_ = 0;
  bool scaled_ = false;
  float scale_ = 1.0f;
  PageFit fit_;
  jobject context_;
  bool basicText_ = false;
};

}  // namespace Zent
