// The one source of a target that only builds a precompiled header others
// reuse; it is never run.
int main()
{
    return 0;
}
