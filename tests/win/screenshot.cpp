/*
 * Saves a rectangle of the screen as a PNG file. The rectangle is copied with GDI into a top-down
 * 32-bit bitmap and copied again until two copies in a row agree. It is then encoded with WIC,
 * with COM set up just for the write. ComPtr releases each WIC interface however far the encoding
 * chain got.
 */
#include "tests/win/screenshot.h"

// windows.h first: wincodec.h needs its types.
#include <wincodec.h>

#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "platform/win/handle.h"

namespace orvane {
namespace {

// Releases a COM interface on every path.
template <class Interface>
class ComPtr {
 public:
  // Holds one interface pointer. out() hands its address to a creating call and does not release
  // what it held, so each ComPtr here is filled once.
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p_ != nullptr) p_->Release();
  }
  Interface** out() { return &p_; }
  Interface* operator->() const { return p_; }
  Interface* get() const { return p_; }

 private:
  Interface* p_ = nullptr;
};

// The pixels of `area` as 32-bit BGRA rows, top row first.
std::vector<std::uint32_t> capture(RECT area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // Makes sure the BitBlt has finished writing the section before its bits are read.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    // The alpha byte of a screen copy carries no meaning, and the PNG is written as BGRA, so
    // without this the pixels could come out transparent.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i] | 0xFF000000u;  // opaque
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

bool writePng(const std::vector<std::uint32_t>& pixels, UINT width, UINT height,
              const std::string& path) {
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  const UINT stride = width * 4;
  // Each step runs only if every earlier one succeeded. SetPixelFormat may replace the format with
  // one the encoder prefers; the GUID check then refuses rather than write pixels in the wrong
  // layout. Each row is width*4 bytes, so 100 pixels wide gives a stride of 400.
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.out()))) &&
         SUCCEEDED(factory->CreateStream(stream.out())) &&
         SUCCEEDED(stream->InitializeFromFilename(wide(path).c_str(), GENERIC_WRITE)) &&
         SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) &&
         SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder->CreateNewFrame(frame.out(), nullptr)) &&
         SUCCEEDED(frame->Initialize(nullptr)) && SUCCEEDED(frame->SetSize(width, height)) &&
         SUCCEEDED(frame->SetPixelFormat(&format)) &&
         IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
         SUCCEEDED(frame->WritePixels(
             height, stride, stride * height,
             reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels.data())))) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

}  // namespace

bool saveScreenArea(RECT area, const std::string& pngPath) {
  if (area.right <= area.left || area.bottom <= area.top) return false;
  std::vector<std::uint32_t> pixels = capture(area);
  // At most 50 retries 40 ms apart, about 2 s in all; if the picture never settles, the last copy
  // is saved.
  for (int tries = 0; tries < 50; ++tries) {
    Sleep(40);
    std::vector<std::uint32_t> again = capture(area);
    if (again == pixels) break;
    pixels = std::move(again);
  }
  // Only a successful initialisation, S_FALSE included, is undone, so a thread already in another
  // COM mode keeps that mode.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const bool saved = writePng(pixels, static_cast<UINT>(area.right - area.left),
                              static_cast<UINT>(area.bottom - area.top), pngPath);
  if (SUCCEEDED(com)) CoUninitialize();
  return saved;
}

std::string screenshotDirectory() {
  std::string dir = environmentVariable("ORVANE_SCREENSHOT_DIR").value_or("");
  if (!dir.empty()) createDirectories(dir);
  return dir;
}

}  // namespace orvane
