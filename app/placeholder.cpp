// The views arrive here; this keeps the library non-empty until they do.
namespace ferrily {
int appPlaceholder() {
    return 0;
}
} // namespace ferrily
