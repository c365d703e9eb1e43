// Past a file-size limit a write must fail with an error the transfer
// reports, not end the program: Linux sends SIGXFSZ, which is ignored;
// Windows has no such signal and fails the write.
#pragma once

namespace sfx {

void ignoreFileSizeSignal();

}  // namespace sfx
