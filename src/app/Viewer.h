// Vistorin's start-up order and its picture-viewer loop.
#pragma once

#include "app/AppState.h"

namespace torvex {

/// The whole program after the kit's start-up, up to the ending.
void VistorinMain();
void BuildStatusTexts();
void AskAnsi();
void ShowTitle();
void ShowMenu();
void ShowPicture();

}  // namespace torvex
