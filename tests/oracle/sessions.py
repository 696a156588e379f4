"""Session files of the four conversion kinds, with the logon sections a command-line run reads.

Values follow the settings-file rules: a value that begins and ends with the same quote
character is wrapped in the other one, since the reader removes one pair of surrounding quotes.
"""

KINDS = {
    "uld": ("MongoCollectionToTable", "MongoCollection", "Table"),
    "ulq": ("MongoQueryToTable", "MongoQuery", "Table"),
    "uls": ("MongoCollectionSetToTable", "MongoCollectionSet", "Table"),
    "ula": ("MongoCollectionSetToTableSet", "MongoCollectionSet", "TableSet"),
}
LOAD_NUMBERS = {"Append": "0", "Replace": "1", "Update": "2", "Upsert": "3"}


def ini_value(v):
    v = str(v)
    if len(v) >= 2 and v[0] == v[-1] and v[0] in "\"'":
        q = "'" if v[0] == '"' else '"'
        return q + v + q
    return v


def delimited(items):
    """The comma-delimited list form (items with blanks, commas or quotes are quoted)."""
    out = []
    for item in items:
        if item == "":
            out.append('""')
        elif any(c in item for c in ' ,"') or any(ord(c) < 32 for c in item):
            out.append('"' + item.replace('"', '""') + '"')
        else:
            out.append(item)
    return ",".join(out)


class RawValue(str):
    pass


class Session:
    """Keys of section "Convert" in file order, then the logon sections."""

    def __init__(self, kind):
        self.kind = kind
        convert, source, dest = KINDS[kind]
        self.keys = [("ConvertType", convert), ("SourceType", source), ("DestType", dest),
                     ("SourceStoreType", "")]

    def add(self, key, value, raw=False):
        """raw: a delimited list, read as written (quotes belong to its items)."""
        self.keys.append((key, value if not raw else RawValue(value)))

    def source_columns(self, positions, names, map_columns):
        self.add("Columns", "|".join(str(p + 1) for p in positions))
        self.add("SelectedColumnNames", "|".join(names))
        self.add("MapColumns", "1" if map_columns else "0")

    def dest_table(self, table, load_type, update_key, dest_fields):
        """load_type: "Append", "Replace", "Update", "Upsert", "" (written empty) or None (no key)."""
        self.add("DestSchema", "")
        self.add("DestTable", table)
        if load_type is not None:
            self.add("LoadType", LOAD_NUMBERS.get(load_type, load_type))
        if load_type in ("Update", "Upsert"):
            self.add("UpdateKey", update_key)
        self.add("SaveToSqlFile", "")
        self.add("SqlToSqlEncoding", "")
        self.add("DestFields", "|".join("%s;%s;%s;%s" % f for f in dest_fields))

    def rows(self, rows_type, load_rows, skip_rows, errors_to_allow=0):
        self.add("LoadRowsType", rows_type)
        self.add("LoadRows", str(load_rows))
        self.add("SkipRows", str(skip_rows))
        self.add("ErrorsToAllow", str(errors_to_allow))
        self.add("LogFile", "")

    def text(self, host, port, database, sqlite_file):
        lines = ["[Convert]"] + ["%s=%s" % (k, v if isinstance(v, RawValue) else ini_value(v)) for k, v in self.keys]
        lines += ["[SourceDB]", "SavePassword=0", "PasswordEncrypted=1", "Password=", "DBType=Mongo",
                  "Host=%s" % host, "Port=%d" % port, "Database=%s" % ini_value(database), "Username="]
        lines += ["[TargetDB]", "SavePassword=0", "PasswordEncrypted=1", "Password=", "UseUnicode=1",
                  "UseSSH=0", "DBType=Sqlite", "Database=%s" % sqlite_file]
        return "\r\n".join(lines) + "\r\n"
