// Vistorin's start-up order and its picture-viewer loop.
#pragma once

#include "app/AppState.h"

namespace torvex {

/// The whole program after the kit's start-up, up to the ending.
void VistorinMain();
/// Start-up step 3: the exit hook, the hot keys and the switches.
void InstallInKit();
void BuildStatusTexts();
void AskAnsi();
void ShowTitle();
void ShowMenu();
void ShowPicture();

}  // namespace torvex
