{ Changes records of the working tables with Free Pascal's TDbf, a dBase
  writer independent of Pontevia's engine, as staff change them in Horalia
  between two exports:

    cycle_tdbf FOLDER EDITS

  EDITS has one record to change a line, its parts separated by tabs:
  TABLE RECORD FIELD VALUE [FIELD VALUE ...], RECORD counted from 1 among
  the records that are not deleted. Text goes in as the file's
  Windows-1252 bytes; a numeric field takes VALUE as a number with a point. }
program cycle_tdbf;

{$mode objfpc}{$H+}

uses
  SysUtils, Classes, db, dbf;

procedure Fail(const Msg: string);
begin
  WriteLn(StdErr, 'cycle_tdbf: ', Msg);
  Halt(1);
end;

function ParseNumber(const S: RawByteString): Double;
var
  Code: Integer;
begin
  Val(S, Result, Code);
  if Code <> 0 then Fail('número no válido: ' + S);
end;

procedure SetField(Field: TField; const Value: RawByteString);
begin
  case Field.DataType of
    ftFloat, ftBCD, ftCurrency:
      Field.AsFloat := ParseNumber(Value);
    ftSmallint, ftInteger, ftWord, ftLargeint:
      Field.AsLargeInt := Round(ParseNumber(Value));
  else
    Field.AsString := Value;
  end;
end;

procedure Apply(const Folder: string; Parts: TStrings);
var
  Table: TDbf;
  Target, i: Integer;
begin
  if (Parts.Count < 4) or (Parts.Count mod 2 <> 0) then
    Fail('línea incompleta: ' + Parts.DelimitedText);
  Target := StrToInt(Parts[1]);
  Table := TDbf.Create(nil);
  try
    Table.FilePathFull := Folder;
    Table.TableName := Parts[0];
    Table.Exclusive := True;
    Table.Open;
    Table.First;
    if Target > 1 then Table.MoveBy(Target - 1);
    if Table.EOF or (Target < 1) then
      Fail(Parts[0] + ' no tiene el registro ' + Parts[1]);
    Table.Edit;
    i := 2;
    while i < Parts.Count do
    begin
      SetField(Table.FieldByName(Parts[i]), Parts[i + 1]);
      Inc(i, 2);
    end;
    Table.Post;
    Table.Close;
  finally
    Table.Free;
  end;
end;

var
  Edits: TextFile;
  Line: RawByteString;
  Parts: TStringList;
  Folder: string;
  Count: Integer;

begin
  if ParamCount <> 2 then Fail('uso: cycle_tdbf CARPETA CAMBIOS');
  Folder := IncludeTrailingPathDelimiter(ParamStr(1));
  Parts := TStringList.Create;
  Parts.Delimiter := #9;
  Parts.StrictDelimiter := True;
  AssignFile(Edits, ParamStr(2));
  Reset(Edits);
  Count := 0;
  while not Eof(Edits) do
  begin
    ReadLn(Edits, Line);
    if Line = '' then Continue;
    Parts.DelimitedText := Line;
    Apply(Folder, Parts);
    Inc(Count);
  end;
  CloseFile(Edits);
  Parts.Free;
  WriteLn('cycle_tdbf: ', Count, ' registros cambiados con TDbf');
end.
