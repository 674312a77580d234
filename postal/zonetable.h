#pragma once
[[noreturn]] void ZoneTableMain();
