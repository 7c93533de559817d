// The in-app purchase built-ins (iap_*): the script face of iap/IAP_Main.h. Results are reals.
// A call with another argument count than its row reports "Illegal argument count" and answers
// its default; the five retired names end the game with "IAP routine has been deprecated".
// Main thread only.
#pragma once

// Registers the iap_* rows in their fixed order (iap_activate first, the retired names last).
// RegisterTuvoFunctions calls it before the service rows.
void RegisterIAPFunctions();
