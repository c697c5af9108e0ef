#pragma once

/** Brings the program's first showing top-level window to the front. [message thread] */
void takeApplicationFocus();

/** Posts takeApplicationFocus to the message thread. [any thread] */
void takeApplicationFocusDeferred();
