// Vistorin's start-up order and its picture-viewer loop.
#pragma once

#include "app/AppState.h"

namespace torvex {

/// The title screen and the menu, in the door's current directory; a
/// picture is the caller's answer and ".ans".
inline constexpr char TitleFile[] = "!VIST10.ASC";
inline constexpr char MenuFile[] = "menu.ans";

/// The whole program after the kit's start-up, up to the ending.
void VistorinMain();
/// The viewer's switches and hot keys, set after the kit's start-up and
/// before the configuration is read; its hooks (WireViewer) with them.
void SetUpViewer();
/// The application's hooks in KitWiring, all of them: the exit hook
/// (AppExit) and the status pages' rebuild (BuildStatusTexts).
void WireViewer();
void BuildStatusTexts();
void AskAnsi();
void ShowTitle();
void ShowMenu();
void ShowPicture();

}  // namespace torvex
