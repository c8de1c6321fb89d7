// The program's one version number: the About box shows it ("Ver: 5.91"), --version prints it
// and the ".mem2" files name it in their comment line.
#pragma once

inline constexpr int kKavloVersion = 591;  // 5.91
