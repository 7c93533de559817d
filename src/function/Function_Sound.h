// The sound and audio built-ins.
#pragma once

// Registers this group's built-ins in their fixed order (their call numbers follow from it): the
// legacy sound_* built-ins, the cd_* built-ins and MCI_command, then the audio engine's play, stop,
// pause, query and group built-ins.
void RegisterSoundFunctions();
