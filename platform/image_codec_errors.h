// image_codec_errors.h: how libjpeg's and libpng's fatal errors come back to our image
// readers and writers. Both libraries report them by calling a function that must not
// return; ours keep the library's message and longjmp to the reader's or writer's
// setjmp, placed in a function that holds no C++ objects of its own.
//
//   JpegErrors errors;
//   cinfo.err = UseJpegErrors(errors);
//   if (setjmp(errors.Jump)) { /* failed: errors.Message */ }
//
//   PngErrorText errorText;   // handed to libpng as its error pointer
//   png_create_read_struct(PNG_LIBPNG_VER_STRING, &errorText, OnPngError, OnPngWarning);
//   if (setjmp(png_jmpbuf(png))) { /* failed: errorText.Message */ }
//
// Internal to platform/; nothing above it includes the libraries' headers.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE first
#include <csetjmp>
#include <jpeglib.h>
#include <png.h>

struct JpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
};

// libjpeg's standard error manager in `errors`, with OnJpegError as its error_exit.
jpeg_error_mgr* UseJpegErrors(JpegErrors& errors);
// Formats the message into the JpegErrors holding cinfo->err, then longjmps.
[[noreturn]] void OnJpegError(j_common_ptr cinfo);

struct PngErrorText {
  char Message[256] = {};
};

// Copies the message into the PngErrorText given as error pointer, then png_longjmp.
void OnPngError(png_structp png, png_const_charp message);
// Warnings are not errors; they are dropped.
void OnPngWarning(png_structp png, png_const_charp message);
