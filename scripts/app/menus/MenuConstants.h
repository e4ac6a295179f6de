// The menus' constants: the app's built-in configuration text, which
// AppConfig.Load parses once at start (scripts/app/services/AppConfig.h
// names its keys).
#pragma once

namespace Kavrim
{
// The raw string's json delimiter lets quotes stand unescaped and takes everything up to the
// closing )json" literally, so a C++ comment placed inside would become part of the text and break
// the JSON, as would a comma after the last member. Numbers and flags are quoted too, such as
// "7777" and "0", so a reader gets strings to convert; only reminder4 to reminder7 hold null.
inline constexpr const char* kBuiltInConfigJson = R"json({
  "appId": "kavrim-app",
  "pushTopic": "kavrim",
  "watchAddress": "16744448",
  "watchMode": "bcd",
  "languageCodes": "en,ja",
  "languageNames": "English,Japanese",
  "text7": "", "text8": "", "text6": "", "storeId": "", "text9": "", "text10": "", "leaderboardId": "kavrim.best",
  "device1": "", "device2": "", "device3": "kavrim-interstitial", "device4": "kavrim-interstitial", "device5": "", "device6": "",
  "device7": "", "device8": "", "device9": "", "device10": "", "device11": "", "device12": "",
  "device13": "", "device14": "", "device15": "", "device16": "", "device17": "", "device18": "",
  "text44": "",
  "reminder1": "1-days-17:15:0",
  "reminder2": "3-days-17:15:0",
  "reminder3": "7-days-17:15:0",
  "reminder4": null,
  "reminder5": null,
  "reminder6": null,
  "reminder7": null,
  "text37": "", "text38": "", "text39": "", "text40": "", "text41": "", "text42": "", "text43": "",
  "text45": "",
  "linkPort": "7777",
  "adsOff": "0",
  "playTime": "0",
  "promoManifest": ""
})json";
} // namespace Kavrim
