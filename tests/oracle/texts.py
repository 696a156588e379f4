"""Text rules the value oracles share: trimming and the removal of one pair of quotes."""


def trim(s):
    """Blanks and control characters removed at both ends."""
    b, e = 0, len(s)
    while b < e and ord(s[b]) <= 32:
        b += 1
    while e > b and ord(s[e - 1]) <= 32:
        e -= 1
    return s[b:e]


def unquote(t, q):
    """The text inside a leading quote q up to its closing quote, a doubled quote standing for
    one; a text that does not start with q is returned as it is."""
    if not t.startswith(q):
        return t
    out = []
    i = 1
    while i < len(t):
        if t[i] == q:
            if i + 1 < len(t) and t[i + 1] == q:
                out.append(q)
                i += 2
                continue
            break
        out.append(t[i])
        i += 1
    return "".join(out)
