/*
 * Holds one record of settings and a list of voice memo ids, both fed through InputDCTinfo.
 * Settings go straight into the record, so a later value for the same setting replaces the earlier
 * one if it fits. Memo ids pass through a working entry that needs InitVoiceMemoRid before it is
 * filled and PushBackVoiceMemoRid after. Create keeps what is stored; Destroy clears it.
 */
#include "legacy/MakeDCTSettingsXml.h"

#include <cstring>
#include <string_view>

#include "ModelText.h"

namespace Zent {

using Settings = MakeDCTSettingsXml::Settings;
using VoiceMemoRid = MakeDCTSettingsXml::VoiceMemoRid;

class MakeDCTSettingsXmlImpl {
 public:
  MakeDCTSettingsXml* self = nullptr;
  Settings settings{};
  std::vector<VoiceMemoRid> voiceMemos;
  VoiceMemoRid current{};
};

MakeDCTSettingsXml::MakeDCTSettingsXml() : mImpl(new MakeDCTSettingsXmlImpl) {}

MakeDCTSettingsXml::~MakeDCTSettingsXml() { delete mImpl; }

bool MakeDCTSettingsXml::Create() {
  mImpl->self = this;
  return true;
}

void MakeDCTSettingsXml::Destroy() {
  mImpl->settings = Settings{};
  std::vector<VoiceMemoRid>().swap(mImpl->voiceMemos);
  mImpl->current = VoiceMemoRid{};
}

void MakeDCTSettingsXml::InitVoiceMemoRid() { mImpl->current = VoiceMemoRid{}; }

void MakeDCTSettingsXml::InputDCTinfo(const char* element, const char* attribute,
                                      const char* value) {
  if (!element || !attribute || !value) return;
  std::string_view e(element);
  std::string_view a(attribute);
  Settings& s = mImpl->settings;
  if (e == "vd:vardoRecord") {
    if (a == "r:id") ModelText::Store(mImpl->current.rId, value);
    return;
  }
  // The password element feeds two fields: vd:pw is taken here, while vd:val goes on to the table
  // below. This test has to stay ahead of the vd:val filter, which would discard vd:pw.
  if (e == "vd:password" && a == "vd:pw") {
    ModelText::Store(s.pw, value);
    return;
  }
  if (e == "vd:zoom") {
    if (a == "vd:percent") s.zoomPercent = ModelText::Decimal(value);
    return;
  }
  if (a != "vd:val") return;
  static const struct {
    const char* element;
    // The member pointer type fixes the size at 128, so a field of another size cannot be listed
    // here. Text of up to 127 bytes fits with its terminator.
    char (Settings::*field)[128];
  } kTexts[] = {
      {"vd:password", &Settings::password},
      {"vd:toolbarMode", &Settings::toolbarMode},
      {"vd:pageTag", &Settings::pageTag},
      {"vd:pageFavorite", &Settings::pageFavorite},
      {"vd:voiceRecord", &Settings::voiceRecord},
      {"vd:defaultTabStop", &Settings::defaultTabStop},
      {"vd:TemplateInfo", &Settings::TemplateInfo},
      {"vd:MaxObjectID", &Settings::MaxObjectID},
      {"vd:Revision", &Settings::Revision},
  };
  for (const auto& t : kTexts) {
    if (e == t.element) {
      ModelText::Store(s.*t.field, value);
      return;
    }
  }
  // Handled apart from the table because the field is a number, not text.
  if (e == "vd:Totalpages") s.Totalpages = ModelText::Decimal(value);
  // "vd:rv" and everything else is ignored.
}

void MakeDCTSettingsXml::PushBackVoiceMemoRid() { mImpl->voiceMemos.push_back(mImpl->current); }

const Settings& MakeDCTSettingsXml::GetSettings() const { return mImpl->settings; }

const std::vector<VoiceMemoRid>& MakeDCTSettingsXml::GetVoiceMemoRids() const {
  return mImpl->voiceMemos;
}

}  // namespace Zent
