// An empty program, linked once for each layer of src/ with the whole of
// that layer's library and nothing above it: a call from a layer into one
// above it leaves a symbol undefined, and the build fails.
int main() { return 0; }
