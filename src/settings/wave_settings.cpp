/*
 * Reads and writes the four wave settings in the settings section of the settings file, through a
 * TIniFile over the given profile functions.
 */
#include "settings/wave_settings.h"

#include <string>

#include "ui/ini_files.h"

namespace nuvo {

TWaveSettings ReadWaveSettings(ProfileFunctions& profile) {
    // The member defaults of TWaveSettings are the fallback for each key the file lacks or cannot
    // convert.
    const TWaveSettings defaults;
    TIniFile ini(profile, std::string(kSettingsFileName));
    TWaveSettings settings;
    settings.detailLevel = ini.ReadInteger(kSettingsSection, kDetailLevelKey, defaults.detailLevel);
    settings.speed = ini.ReadInteger(kSettingsSection, kSpeedKey, defaults.speed);
    settings.amplitude = ini.ReadInteger(kSettingsSection, kAmplitudeKey, defaults.amplitude);
    settings.vertical = ini.ReadBool(kSettingsSection, kVerticalKey, defaults.vertical);
    return settings;
}

void WriteWaveSettings(ProfileFunctions& profile, const TWaveSettings& settings) {
    TIniFile ini(profile, std::string(kSettingsFileName));
    ini.WriteInteger(kSettingsSection, kDetailLevelKey, settings.detailLevel);
    ini.WriteInteger(kSettingsSection, kSpeedKey, settings.speed);
    ini.WriteInteger(kSettingsSection, kAmplitudeKey, settings.amplitude);
    ini.WriteBool(kSettingsSection, kVerticalKey, settings.vertical);
}

}  // namespace nuvo
