// A library that exports nothing: what a broken WebView2 loader or client library looks
// like to the program.
