// The settings routes: the API types, the fourteen routes in their declared order, and what each
// answers. A failed operation is answered with its status code and message.
#include <string>

#include "plugin/route_context.h"
#include "plugin/route_declaration.h"
#include "settings/preference_file.h"
#include "settings/settings_plugin.h"

namespace Varn::Client::Settings {
namespace {

using Api::SettingCategoryResource;

// The preference type of the v1 account routes, but for the GamePreferences categories.
constexpr std::string_view kQevPreferences = "QEVPreferences";

// Answers a failed operation through the route's context.
void Answer(RouteContext& context, const Status& status) {
  if (!status.ok()) context.Fail(status.code(), status.message());
}

// The answer of a category read: the stored record itself (the table converts it in place, so
// a GET copies nothing before the response), the default record of a category the file does not
// hold, or nothing after a failure, which is answered.
BindingProperty AnswerStored(RouteContext& context, StatusOr<const BindingProperty*> read) {
  if (!read.ok()) {
    Answer(context, read.status());
    return BindingProperty();
  }
  if (read.value() == nullptr) return DefaultCategoryRecord();
  context.AnswerFrom(*read.value());
  return BindingProperty();
}

}  // namespace

void SettingsPlugin::RegisterApi() {
  Api::RegisterSettingsApiTypes(Registry());

  // 1-3: the v1 account routes name only the category and map it onto a preference type.
  Route(PLUGIN_METHOD_GET, "/zek-settings/v1/account/{category}",
        [this](RouteContext& context, std::string category) {
          return AnswerAccountCategory(context, V1PreferenceType(category), category);
        })
      .Path("category", "");
  Route(PLUGIN_METHOD_PATCH, "/zek-settings/v1/account/{category}",
        [this](RouteContext& context, std::string category, SettingCategoryResource resource) {
          Answer(context, PatchAccountCategory(V1PreferenceType(category), category, resource));
        })
      .Path("category", "")
      .Body("settingsResource", "");
  Route(PLUGIN_METHOD_PUT, "/zek-settings/v1/account/{category}",
        [this](RouteContext& context, std::string category, SettingCategoryResource resource) {
          skipNextUpload = true;
          Answer(context, ReplaceAccountCategory(V1PreferenceType(category), category, resource));
        })
      .Path("category", "")
      .Body("settingsResource", "");
  // 4: every write saves at once, so there is nothing left to save.
  Route(PLUGIN_METHOD_POST, "/zek-settings/v1/account/save", [] {});
  Route(PLUGIN_METHOD_GET, "/zek-settings/v1/account/didreset",
        [this] { return DidReset(kQevPreferences); });

  // 6-10: the v2 account routes name the preference type.
  Route(PLUGIN_METHOD_GET, "/zek-settings/v2/account/{ppType}/{category}",
        [this](RouteContext& context, std::string ppType, std::string category) {
          return AnswerAccountCategory(context, ppType, category);
        })
      .Path("ppType", "")
      .Path("category", "");
  Route(PLUGIN_METHOD_PATCH, "/zek-settings/v2/account/{ppType}/{category}",
        [this](RouteContext& context, std::string ppType, std::string category,
               SettingCategoryResource resource) {
          Answer(context, PatchAccountCategory(ppType, category, resource));
        })
      .Path("ppType", "")
      .Path("category", "")
      .Body("settingsResource", "");
  Route(PLUGIN_METHOD_PUT, "/zek-settings/v2/account/{ppType}/{category}",
        [this](RouteContext& context, std::string ppType, std::string category,
               SettingCategoryResource resource) {
          Answer(context, ReplaceAccountCategory(ppType, category, resource));
        })
      .Path("ppType", "")
      .Path("category", "")
      .Body("settingsResource", "");
  Route(PLUGIN_METHOD_GET, "/zek-settings/v2/didreset/{ppType}", [this](std::string ppType) {
    return DidReset(ppType);
  }).Path("ppType", "");
  Route(PLUGIN_METHOD_GET, "/zek-settings/v2/ready", [this] { return settingsReady; });

  // 11-14: the local file, the same in both generations.
  for (std::string_view generation :
       {"/zek-settings/v1/local/{category}", "/zek-settings/v2/local/{category}"}) {
    Route(PLUGIN_METHOD_GET, generation, [this](RouteContext& context, std::string category) {
      return AnswerStored(context, store_.FindLocalCategory(category));
    }).Path("category", "");
    Route(PLUGIN_METHOD_PATCH, generation,
          [this](RouteContext& context, std::string category, SettingCategoryResource resource) {
            Answer(context, store_.PatchLocalCategory(category, resource));
          })
        .Path("category", "")
        .Body("settingsResource", "");
  }
}

std::string_view SettingsPlugin::V1PreferenceType(std::string_view category) {
  return category == "game-settings" || category == "input-settings"
             ? GameSettingsBridge::kGamePreferences
             : kQevPreferences;
}

BindingProperty SettingsPlugin::AnswerAccountCategory(RouteContext& context,
                                                      std::string_view ppType,
                                                      std::string_view category) {
  if (ppType == GameSettingsBridge::kGamePreferences) return bridge_.GetCategory(category);
  return AnswerStored(context, store_.FindAccountCategory(ppType, category));
}

Status SettingsPlugin::PatchAccountCategory(std::string_view ppType, std::string_view category,
                                            const SettingCategoryResource& resource) {
  // Any account write, even one refused below, holds the next upload tick back.
  skipNextUpload = true;
  if (ppType == GameSettingsBridge::kGamePreferences) {
    return bridge_.PatchCategory(category, resource);
  }
  return store_.PatchAccountCategory(ppType, category, resource);
}

Status SettingsPlugin::ReplaceAccountCategory(std::string_view ppType, std::string_view category,
                                              const SettingCategoryResource& resource) {
  if (ppType == GameSettingsBridge::kGamePreferences) return bridge_.ReplaceCategory();
  return store_.ReplaceSettingCategory(ppType, category, resource);
}

bool SettingsPlugin::DidReset(std::string_view ppType) const {
  const PreferenceType* type = ppTypeRegistry.Find(ppType);
  return type != nullptr && type->fileReset;
}

}  // namespace Varn::Client::Settings
