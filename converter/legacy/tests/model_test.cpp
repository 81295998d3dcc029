// The legacy part models, filled the way the conversion fills them: a part is
// written to a file and read with its Create_ operation.
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <string>
#include <vector>

#include "legacy/PartParsers.h"

namespace {

using Zent::MakeDCTVardoXml;

// Each read writes the same part.xml and refills the same vardo_. The references returned by
// ReadShape and ReadRuns point into that model, so they hold only until the next read; a test that
// loops over cases must finish with one before asking for another.
class LegacyModelTest : public ::testing::Test {
 protected:
  std::string Part(const std::string& xml) { return tmp_.WriteFile("part.xml", xml); }

  // Reads a main part made of `body` inside the root element.
  void ReadMain(const std::string& body) {
    // Emptying the model first lets one test read several bodies in turn: ReadShape expects
    // exactly one page after every read, which would fail if pages piled up. On the first read
    // Destroy runs on a model that Create has not touched yet.
    vardo_.Destroy();
    vardo_.Create();
    // The path string is a temporary that lives until the end of this full statement, so its
    // c_str() stays valid for the whole call but must not be kept afterwards.
    Zent::Create_VardoXml(
        &vardo_, Part("<?xml version=\"1.0\"?><vd:document>" + body + "</vd:document>").c_str());
  }

  // One page whose single object carries `shapeAttributes` on its v:shape.
  const MakeDCTVardoXml::shape& ReadShape(const std::string& shapeAttributes) {
    // The page has to come before the object, because an object read before any page is dropped.
    // The attributes are pasted in raw, so callers supply their own quotes.
    ReadMain("<vd:page><vd:pagePr/></vd:page><vd:VardoObj vd:type=\"0\"><v:shape " +
             shapeAttributes + "/></vd:VardoObj>");
    EXPECT_EQ(vardo_.GetPages().size(), 1u);
    EXPECT_EQ(vardo_.GetPages()[0].objects.size(), 1u);
    return vardo_.GetPages()[0].objects[0].mshape;
  }

  // The runs of the first page's first line.
  const std::vector<MakeDCTVardoXml::r>& ReadRuns(const std::string& lineBody) {
    // The line body is closed here with its own end tag, so callers pass only runs. The page comes
    // first for the same reason as in ReadShape.
    ReadMain("<vd:page><vd:pagePr/></vd:page><vd:l>" + lineBody + "</vd:l>");
    EXPECT_EQ(vardo_.GetPages().size(), 1u);
    EXPECT_EQ(vardo_.GetPages()[0].lines.size(), 1u);
    return vardo_.GetPages()[0].lines[0].runs;
  }

  // Declared first and so constructed first, which means capturing is already on while the folder
  // and the model are set up. The settings test searches the captured lines.
  zent_test::LogCapture log_;
  zent_test::TempDir tmp_;
  MakeDCTVardoXml vardo_;
};

TEST_F(LegacyModelTest, PageFieldsAndTheirDefaults) {
  ReadMain(
      "<vd:page><vd:pagePr vd:masterPgFlag=\"3\" vd:masterPgNum=\"2\"/>"
      "<vd:pgSz vd:w=\"11906\" vd:h=\"16838\"/>"
      "<vd:vardoRecord r:id=\"rId123456789012\"/><vd:DrawHistory r:id=\"rId1234567890123\"/>"
      "<vd:vardoTag vd:num=\"2\" vd:val=\"one,two\"/></vd:page>"
      "<vd:page><vd:pgMar vd:top=\"1\" vd:right=\"2\" vd:bottom=\"3\" vd:left=\"-4\"/>"
      "<vd:Video vd:val=\"movie.mp4\"/></vd:page>");
  const auto& pages = vardo_.GetPages();
  ASSERT_EQ(pages.size(), 2u);
  // The index equals the number of pages read, here 2, and not the position of the last page,
  // which would be 1.
  EXPECT_EQ(vardo_.GetPageIndex(), 2);
  const auto& first = pages[0];
  // The field is a flag and not a number: the attribute value 3 comes out as 1, and the second
  // page, which has no vd:pagePr, gets 0.
  EXPECT_EQ(first.masterPgFlag, 1);
  EXPECT_EQ(first.masterPgNum, 2);
  EXPECT_EQ(first.width, 11906);
  EXPECT_EQ(first.height, 16838);
  // No "vd:pgMar" and no "vd:Video": zero margins, empty video.
  EXPECT_EQ(first.marginTop + first.marginRight + first.marginBottom + first.marginLeft, 0);
  EXPECT_STREQ(first.Video, "");
  // An id of 15 characters is kept, one of 16 is not.
  EXPECT_STREQ(first.voiceRecordId, "rId123456789012");
  // An oversized id leaves the field empty and is not cut to its first 15 characters, since a
  // shortened id could match a different relationship.
  EXPECT_STREQ(first.strokeFileId, "");
  EXPECT_EQ(first.tagCount, 2);
  EXPECT_EQ(first.tagList, "one,two");
  const auto& second = pages[1];
  EXPECT_EQ(second.masterPgFlag, 0);
  EXPECT_EQ(second.marginTop, 1);
  EXPECT_EQ(second.marginRight, 2);
  EXPECT_EQ(second.marginBottom, 3);
  EXPECT_EQ(second.marginLeft, -4);
  EXPECT_STREQ(second.Video, "movie.mp4");
}

TEST_F(LegacyModelTest, RunTextIsDecodedAndMeasuredAsWritten) {
  const std::string raw = "a&lt;b&amp;c&#65;&gt;&quot;&x";
  const auto& runs = ReadRuns("<vd:r vd:rStyle=\"4\"><vd:t>" + raw + "</vd:t></vd:r>" +
                              "<vd:r><vd:paraend/></vd:r>");
  ASSERT_EQ(runs.size(), 2u);
  // The named entities are decoded, while the numeric reference &#65; and the stray &x stay
  // exactly as written.
  EXPECT_EQ(runs[0].text, "a<b&c&#65;>\"&x");
  // The length counts the bytes in the file, not the decoded text: raw has 29 bytes here while the
  // decoded text has 14. Code that walks text must therefore use the string's own size.
  EXPECT_EQ(runs[0].length, static_cast<int>(raw.size()));
  EXPECT_EQ(runs[0].rStyle, 4);
  // A paragraph end is a run of its own, told apart by the length -1 and carrying a newline as its
  // text.
  EXPECT_EQ(runs[1].length, -1);
  EXPECT_EQ(runs[1].text, "\n");
}

// Pins the longest values that fit: 7 characters for bulletText and 15 for breakType. One
// character more leaves the field empty, and the run itself still counts, so the runs keep their
// positions.
TEST_F(LegacyModelTest, FixedRunFieldsKeepOnlyShortValues) {
  const auto& runs = ReadRuns(
      "<vd:r><vd:bulletText>1234567</vd:bulletText><vd:br vd:type=\"123456789012345\"/></vd:r>"
      "<vd:r><vd:bulletText>12345678</vd:bulletText><vd:br vd:type=\"1234567890123456\"/></vd:r>"
      "<vd:r><vd:t>Hi</vd:t><vd:bulletText vd:char=\"*\"/></vd:r>"
      "<vd:r><vd:bulletText vd:char=\"+\"></vd:bulletText></vd:r>");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_STREQ(runs[0].bulletText, "1234567");
  EXPECT_STREQ(runs[0].breakType, "123456789012345");
  EXPECT_STREQ(runs[1].bulletText, "");
  EXPECT_STREQ(runs[1].breakType, "");
  // A bullet given as an attribute keeps it, with or without an empty text.
  EXPECT_STREQ(runs[2].bulletText, "*");
  // Here the element is opened and closed with nothing between, so an empty text arrives after the
  // attribute was stored. It must not overwrite the bullet already there.
  EXPECT_STREQ(runs[3].bulletText, "+");
}

TEST_F(LegacyModelTest, LineNumbers) {
  ReadMain(
      "<vd:page/><vd:l vd:sStyle=\"sStyl12\" vd:pStyle=\"pSty7\" vd:bulletID=\"3\"></vd:l>"
      "<vd:l vd:sStyle=\"ab\" vd:pStyle=\"x\"></vd:l>");
  const auto& lines = vardo_.GetPages().at(0).lines;
  ASSERT_EQ(lines.size(), 2u);
  // The number is taken from behind the letters, so "sStyl12" gives 12 and "pSty7" gives 7. The
  // second line's short values "ab" and "x" hold no number and give 0.
  EXPECT_EQ(lines[0].sStyle, 12);
  EXPECT_EQ(lines[0].pStyle, 7);
  EXPECT_EQ(lines[0].bulletID, 3);
  EXPECT_EQ(lines[1].sStyle, 0);
  EXPECT_EQ(lines[1].pStyle, 0);
}

// A '#' value with fewer than six digits is filled with zeros directly after the '#', so "#abc"
// becomes "#000abc" and not the doubled "#aabbcc" of CSS. Values without '#' or with more digits
// pass unchanged. The last row has 16 characters, which strokecolor still holds and fillcolor does
// not.
TEST_F(LegacyModelTest, ColourPadding) {
  struct Case {
    const char* value;
    const char* strokecolor;
    const char* fillcolor;
  };
  const Case cases[] = {
      {"#abc", "#000abc", "#000abc"},
      {"#12345", "#012345", "#012345"},
      {"#a1b2c3", "#a1b2c3", "#a1b2c3"},
      {"black", "black", "black"},
      {"#12345678901234", "#12345678901234", "#12345678901234"},
      {"#123456789012345", "#123456789012345", ""},  // fillcolor holds 15 bytes
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same assertion lines.
    SCOPED_TRACE(c.value);
    const auto& shape =
        ReadShape(std::string("strokecolor=\"") + c.value + "\" fillcolor=\"" + c.value + "\"");
    EXPECT_STREQ(shape.strokecolor, c.strokecolor);
    EXPECT_STREQ(shape.fillcolor, c.fillcolor);
  }
}

TEST_F(LegacyModelTest, ShapeStyleProperties) {
  struct Case {
    const char* style;
    // The columns follow the order of the assertions below. There is no column for top, because no
    // row sets it and the loop expects 0 throughout.
    int left, marginLeft, marginTop, width, height, rotation, flipX, flipY;
  };
  // Rows starting with "a;" use a dummy first property, since the first one is skipped. The bare
  // words flipX and flipY set their flags without a value. The "pt" does not count towards the 16
  // bytes: 15 digits plus "pt" are still read and stop at 2147483647. In the last row left has no
  // value and width an empty one, and the height:1 behind them is expected to read as 0 too.
  const Case cases[] = {
      {"position:absolute;margin-left:10pt;margin-top:20pt;width:30pt;height:40pt;", 0, 10, 20, 30,
       40, 0, 0, 0},
      // The last property counts without a ';' after it.
      {"position:absolute;margin-left:10pt;margin-top:20pt;width:144pt;height:108pt", 0, 10, 20,
       144, 108, 0, 0, 0},
      // The first property is not examined.
      {"width:5pt;height:6pt", 0, 0, 0, 0, 6, 0, 0, 0},
      {"a;left:12;rotation:-90;flipX;flipY", 12, 0, 0, 0, 0, -90, 1, 1},
      // A value of 16 bytes or more reads as 0.
      {"a;width:1234567890123456pt;height:123456789012345pt", 0, 0, 0, 0, 2147483647, 0, 0, 0},
      {"a;left;width:;height:1", 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const auto& s = ReadShape(std::string("style=\"") + c.style + "\"");
    EXPECT_EQ(s.left, c.left);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.marginLeft, c.marginLeft);
    EXPECT_EQ(s.marginTop, c.marginTop);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.rotation, c.rotation);
    EXPECT_EQ(s.flipX, c.flipX);
    EXPECT_EQ(s.flipY, c.flipY);
  }
}

// Settings from several sibling elements end up in one mshape: the shape type, stroke and fill
// come before the v:roundrect, and the image and text box sit inside it. What is read early must
// therefore survive the start of the shape element. The v:roundrect fills the same fields as a
// v:shape.
TEST_F(LegacyModelTest, ObjectFieldsAndItsText) {
  ReadMain(
      "<vd:page><vd:pagePr/></vd:page>"
      "<vd:VardoObj vd:type=\"9\" vd:insertimagetype=\"2\" vd:hyperlink=\"1\" vd:videoID=\"5\">"
      "<v:shapetype id=\"_x0000_t202\"/><v:stroke linestyle=\"simple\" endarrow=\"block\" "
      "startarrow=\"oval\"/><v:fill opacity=\"0.5\"/>"
      "<v:roundrect id=\"s1\" type=\"#_x0000_t202\" stroked=\"f\" filled=\"t\" "
      "strokeweight=\"15\"><v:imagedata r:id=\"rId3\"/>"
      "<v:textbox style=\"mso:fit-shape\" inset=\"1,2,3\"><vd:l><vd:r><vd:t>in box</vd:t></vd:r>"
      "</vd:l></v:textbox></v:roundrect></vd:VardoObj>");
  const auto& objects = vardo_.GetPages().at(0).objects;
  ASSERT_EQ(objects.size(), 1u);
  const auto& o = objects[0];
  EXPECT_EQ(o.type, 9);
  EXPECT_EQ(o.insertimagetype, 2);
  EXPECT_EQ(o.hyperlink, 1);
  EXPECT_EQ(o.videoID, 5);
  const auto& s = o.mshape;
  EXPECT_STREQ(s.shapetypeId, "_x0000_t202");
  EXPECT_STREQ(s.linestyle, "simple");
  EXPECT_STREQ(s.endarrow, "block");
  EXPECT_STREQ(s.startarrow, "oval");
  EXPECT_STREQ(s.opacity, "0.5");
  EXPECT_STREQ(s.id, "s1");
  // The type keeps its leading '#', so it does not compare equal to shapetypeId as it stands.
  EXPECT_STREQ(s.type, "#_x0000_t202");
  EXPECT_STREQ(s.stroked, "f");
  EXPECT_STREQ(s.filled, "t");
  EXPECT_EQ(s.strokeweight, 15);
  EXPECT_STREQ(s.imageId, "rId3");
  // Only what follows the colon in "mso:fit-shape" is kept.
  EXPECT_STREQ(s.textboxStyle, "fit-shape");
  // The flag records that an inset was given, which the numbers alone cannot show because 0 is
  // also a legal inset. Only three values are written here, and the fourth stays 0.
  EXPECT_EQ(s.insetPresent, 1);
  EXPECT_EQ(s.inset[0], 1);
  EXPECT_EQ(s.inset[1], 2);
  EXPECT_EQ(s.inset[2], 3);
  EXPECT_EQ(s.inset[3], 0);
  // The line closed inside the object is the object's text, not the page's.
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0].runs.at(0).text, "in box");
  EXPECT_TRUE(vardo_.GetPages()[0].lines.empty());
}

TEST_F(LegacyModelTest, ContentBeforeTheFirstPageIsDropped) {
  // No page exists yet to hold the object and the line, and they are not saved up for the page
  // that follows. ReadShape and ReadRuns depend on this order.
  ReadMain("<vd:VardoObj vd:type=\"1\"/><vd:l><vd:r><vd:t>x</vd:t></vd:r></vd:l><vd:page/>");
  ASSERT_EQ(vardo_.GetPages().size(), 1u);
  EXPECT_TRUE(vardo_.GetPages()[0].objects.empty());
  EXPECT_TRUE(vardo_.GetPages()[0].lines.empty());
}

// Of the three objects only the first is kept. The second has insertimagetype 2, and the third
// carries the value 1 on a child element, which must not count as the object's own attribute.
TEST_F(LegacyModelTest, MasterKeepsBackgroundObjectsOnly) {
  Zent::MakeDCTMasterXml master;
  master.Create();
  Zent::Create_MasterXml(
      &master,
      Part("<vd:master><vd:page vd:pgNum=\"9\"><vd:pagePr vd:pgNum=\"4\"/>"
           "<vd:VardoObj vd:insertimagetype=\"1\"><v:shape><v:imagedata r:id=\"rId2\"/>"
           "</v:shape></vd:VardoObj>"
           "<vd:VardoObj vd:insertimagetype=\"2\"><v:imagedata r:id=\"rId3\"/></vd:VardoObj>"
           "<vd:VardoObj><v:imagedata r:id=\"rId4\"/><vd:x vd:insertimagetype=\"1\"/>"
           "</vd:VardoObj></vd:page></vd:master>")
          .c_str());
  const auto& pages = master.GetMasterPages();
  ASSERT_EQ(pages.size(), 1u);
  // The page number comes from vd:pagePr, which says 4, and not from the attribute of the same
  // name on vd:page, which says 9.
  EXPECT_EQ(pages[0].pgNum, 4);
  ASSERT_EQ(pages[0].objects.size(), 1u);
  EXPECT_STREQ(pages[0].objects[0].imageId, "rId2");
  EXPECT_EQ(master.GetPageIndex(), 1);
}

TEST_F(LegacyModelTest, RelationshipsFontsFieldsAndNumbering) {
  Zent::MakeDCTVardoXmlRels rels;
  Zent::Create_VardoXmlRels(&rels,
                            Part("<Relationships><Relationship Id=\"rId7\" Target=\"media/a.png\"/>"
                                 "<Relationship Target=\"" +
                                 std::string(128, 't') + "\"/></Relationships>")
                                .c_str());
  ASSERT_EQ(rels.GetRelationships().size(), 2u);
  EXPECT_STREQ(rels.GetRelationships()[0].target, "media/a.png");
  // A target of 128 characters is too long and reads as empty, but its relationship still takes a
  // place in the list.
  EXPECT_STREQ(rels.GetRelationships()[1].target, "");

  Zent::MakeDCTFontXml fonts;
  Zent::Create_FontXml(&fonts, Part("<vd:fonts><vd:font vd:name=\"Long Font Name\" vd:alt=\"" +
                                    std::string(32, 'x') + "\"/><vd:font vd:name=\"" +
                                    std::string(31, 'y') + "\"/></vd:fonts>")
                                   .c_str());
  ASSERT_EQ(fonts.GetFonts().size(), 2u);
  // The neighbouring vd:alt of 32 characters has no effect on the name. The second font checks
  // that a name of 31 characters is kept whole.
  EXPECT_STREQ(fonts.GetFonts()[0].name, "Long Font Name");
  EXPECT_EQ(std::string(fonts.GetFonts()[1].name), std::string(31, 'y'));

  Zent::MakeDCTFieldXml fields;
  std::string link = "http://" + std::string(193, 'l');
  Zent::Create_FieldXml(&fields, Part("<vd:fields><vd:field><vd:linkTarget vd:val=\"" + link +
                                      "\"/></vd:field><vd:field/></vd:fields>")
                                     .c_str());
  ASSERT_EQ(fields.GetFields().size(), 2u);
  // Unlike the fields that drop an oversized value, a link target is cut: the link has 7 + 193 =
  // 200 characters, and the first 127 remain.
  EXPECT_EQ(std::string(fields.GetFields()[0].linkTarget), link.substr(0, 127));
  EXPECT_STREQ(fields.GetFields()[1].linkTarget, "");

  Zent::MakeDCTNumberingXml numbering;
  Zent::Create_NumberingXml(&numbering, Part("<n><vd:bulletOrgType vd:val=\"3\"/>"
                                             "<vd:bulletOrgType vd:val=\"-1\"/></n>")
                                            .c_str());
  // The values are listed in document order, and a negative one is kept.
  EXPECT_EQ(numbering.GetBulletOrgTypes(), (std::vector<int>{3, -1}));
}

TEST_F(LegacyModelTest, SettingsFieldsAndVoiceRecords) {
  Zent::MakeDCTSettingsXml settings;
  Zent::Create_SettingsXml(
      &settings,
      Part("<vd:settings><vd:password vd:val=\"secret\" vd:pw=\"pw-secret\"/>"
           "<vd:pageFavorite vd:val=\"1\"/><vd:TemplateInfo vd:val=\"15\"/>"
           "<vd:zoom vd:percent=\"150\"/><vd:Totalpages vd:val=\"3\"/><vd:rv vd:val=\"x\"/>"
           "<vd:Revision vd:val=\"" +
           std::string(128, 'r') +
           "\"/><vd:vardoRecord r:id=\"rId2\"/><vd:vardoRecord r:id=\"rId1234567890123\"/>"
           "<vd:vardoRecord/></vd:settings>")
          .c_str());
  const auto& s = settings.GetSettings();
  EXPECT_STREQ(s.password, "secret");
  EXPECT_STREQ(s.pw, "pw-secret");
  EXPECT_STREQ(s.pageFavorite, "1");
  EXPECT_STREQ(s.TemplateInfo, "15");
  // The revision has 128 characters, so it is dropped whole while the settings around it are still
  // read.
  EXPECT_STREQ(s.Revision, "");
  EXPECT_EQ(s.zoomPercent, 150);
  EXPECT_EQ(s.Totalpages, 3);
  // Every vd:vardoRecord adds an entry, even when its id is too long or absent; those two have an
  // empty rId. A reader of this list must expect empty ids.
  ASSERT_EQ(settings.GetVoiceMemoRids().size(), 3u);
  EXPECT_STREQ(settings.GetVoiceMemoRids()[0].rId, "rId2");
  EXPECT_STREQ(settings.GetVoiceMemoRids()[1].rId, "");
  EXPECT_STREQ(settings.GetVoiceMemoRids()[2].rId, "");
  // Nothing of the settings part reaches the log, its passwords least of all.
  for (const auto& line : log_.Lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos);
}

TEST_F(LegacyModelTest, RunStyles) {
  Zent::MakeDCTStylesXml styles;
  Zent::Create_StylesXml(
      &styles,
      Part("<vd:styles><vd:style><vd:pPr><vd:spacing vd:line=\"240\" vd:lineRule=\"auto\"/>"
           "<vd:jc vd:val=\"center\"/><vd:ind vd:left=\"10\" vd:firstLine=\"-5\"/>"
           "<vd:bidi vd:val=\"1\"/></vd:pPr>"
           "<vd:rPr><vd:rFonts vd:ascii=\"2\"/><vd:sz vd:val=\"24\"/><vd:color vd:val=\"FF0000\"/>"
           "<vd:b vd:val=\"0\"/><vd:i/><vd:u vd:val=\"single\"/></vd:rPr>"
           "<vd:rPr><vd:b/></vd:rPr></vd:style></vd:styles>")
          .c_str());
  const auto& info = styles.GetStyles();
  ASSERT_EQ(info.paragraphStyles.size(), 1u);
  const auto& p = info.paragraphStyles[0];
  EXPECT_EQ(p.line, 240);
  EXPECT_STREQ(p.lineRule, "auto");
  EXPECT_STREQ(p.jc, "center");
  EXPECT_EQ(p.indLeft, 10);
  EXPECT_EQ(p.indFirstLine, -5);
  EXPECT_EQ(p.bidi, 1);
  // The run styles form one flat list with an entry for each vd:rPr: the single vd:style here
  // holds two and yields two. An index into this list is therefore not the index of a vd:style.
  ASSERT_EQ(info.runStyles.size(), 2u);
  const auto& r = info.runStyles[0];
  EXPECT_EQ(r.font, 2);
  EXPECT_EQ(r.size, 24);
  // The six hex digits fill the lower three bytes, and the top byte is set to FF: "FF0000" becomes
  // 0xFFFF0000.
  EXPECT_EQ(r.colour, 0xFFFF0000u);
  EXPECT_EQ(r.bold, 1);  // "vd:val" of "0" still makes it bold
  // Italic is set by the mere presence of the element, which has no value here.
  EXPECT_EQ(r.italic, 1);
  EXPECT_EQ(r.underline, 1);
  const auto& second = info.runStyles[1];
  // A run style without a colour stays 0, top byte included, which sets it apart from the colour
  // read above.
  EXPECT_EQ(second.colour, 0u);
  EXPECT_EQ(second.bold, 1);
  EXPECT_EQ(second.italic, 0);
}

TEST_F(LegacyModelTest, StrokeEventsWhateverTheAttributeOrder) {
  Zent::MakeDCTDrawingdata data;
  Zent::Create_Drawingdata(
      &data, Part("<strokes><stroke type=\"4\" color=\"4278190335\" alpha=\"128\" width=\"3\" "
                  "meta_state=\"1\"><event x=\"1.5\" y=\"2\" pressure=\"0.25\" event_time=\"100\"/>"
                  "<event event_time=\"200\" x=\"3\" y=\"4\" pressure=\"1\"/>"
                  "<event x=\"9\" y=\"9\"/></stroke><stroke></stroke></strokes>")
                 .c_str());
  const auto& strokes = data.GetStrokes();
  ASSERT_EQ(strokes.size(), 2u);
  const auto& s = strokes[0];
  EXPECT_EQ(s.type, 4);
  // 4278190335 is 0xFF0000FF and larger than a signed 32-bit integer can hold, so the colour has
  // to be read as unsigned.
  EXPECT_EQ(s.color, 4278190335u);
  EXPECT_EQ(s.alpha, 128);
  EXPECT_EQ(s.width, 3);
  EXPECT_EQ(s.meta_state, 1);
  // The third event has neither pressure nor event_time and is not stored, so only two of the
  // three remain.
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_FLOAT_EQ(s.events[0].x, 1.5f);
  EXPECT_FLOAT_EQ(s.events[0].pressure, 0.25f);
  EXPECT_EQ(s.events[0].event_time, 100u);
  // This event lists event_time first, so its values come out right only if attributes are matched
  // by name and not by position.
  EXPECT_FLOAT_EQ(s.events[1].x, 3.0f);
  EXPECT_FLOAT_EQ(s.events[1].y, 4.0f);
  EXPECT_EQ(s.events[1].event_time, 200u);
  // A stroke without events still keeps its place in the list.
  EXPECT_TRUE(strokes[1].events.empty());
}

// Reading takes an optional sign and then digits up to the first other character, so "12abc" gives
// 12. A leading blank gives 0, where atoi would skip it, and a number too large stops at
// 2147483647. The page width stands in for the numeric fields here.
TEST_F(LegacyModelTest, NumbersReadFromTheStartOfTheValue) {
  struct Case {
    const char* value;
    int expected;
  };
  const Case cases[] = {{"12abc", 12},
                        {"-7", -7},
                        {"+3", 3},
                        {"abc", 0},
                        {" 5", 0},
                        {"", 0},
                        {"99999999999", 2147483647}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ReadMain(std::string("<vd:page><vd:pgSz vd:w=\"") + c.value + "\"/></vd:page>");
    EXPECT_EQ(vardo_.GetPages().at(0).width, c.expected);
    vardo_.Destroy();
  }
}

TEST_F(LegacyModelTest, MissingPartLeavesTheModelAsItWas) {
  ReadMain("<vd:page/>");
  // A file that cannot be opened returns 0 and leaves the page from the earlier read in place, so
  // a caller has to check the result to notice that nothing new was read.
  EXPECT_EQ(Zent::Create_VardoXml(&vardo_, tmp_.Sub("missing.xml").c_str()), 0);
  EXPECT_EQ(vardo_.GetPages().size(), 1u);
}

}  // namespace
