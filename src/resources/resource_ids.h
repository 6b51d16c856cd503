// Resource IDs shared by lumbrel.rc and the code that loads the resources.
// Plain macros: the resource compiler reads this file too.
#pragma once

// The program's icon. The lowest icon ID, so Explorer shows it for the .exe.
#define IDI_LUMBREL 1
