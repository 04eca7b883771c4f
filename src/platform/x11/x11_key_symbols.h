#pragma once

namespace quorvant::platform {

// The X key symbol (KeySym) of a Windows virtual-key code: the keys a
// controls file can name, as they sit on a US layout (186 is the semicolon
// key). Throws PlatformError for a code without a key here.
unsigned long keysym_for_virtual_key(int code);

}  // namespace quorvant::platform
