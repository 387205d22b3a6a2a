#pragma once

#include <csetjmp>
// clang-format off
// jpeglib.h needs FILE declared first.
#include <cstdio>
#include <jpeglib.h>
// clang-format on

namespace lumarex {

// libjpeg reports through callbacks that must not return. Errors and
// warnings alike jump back to the decoder's setjmp: a file libjpeg has
// doubts about is left to the general pipeline, which decides as it always
// has.
struct JumpingErrors {
  jpeg_error_mgr base{};
  std::jmp_buf jump{};
};

[[noreturn]] inline void jumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump, 1);
}

inline void installJumpingErrors(JumpingErrors& errors) {
  jpeg_std_error(&errors.base);
  errors.base.error_exit = jumpBack;
  errors.base.emit_message = [](j_common_ptr info, int level) {
    if (level < 0) jumpBack(info);
  };
  errors.base.output_message = [](j_common_ptr) {};
}

}  // namespace lumarex
